#include "platform/api/DeviceOwnerPrompt.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <string.h>

namespace tarnwick {

void wipeMemory(void* data, size_t size) {
    if (data && size > 0) explicit_bzero(data, size);
}

SecretBytes::SecretBytes(const char* data, size_t size) : data_(new char[size + 1]), size_(size) {
    if (size > 0) std::memcpy(data_.get(), data, size);
    data_[size] = '\0';
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
    other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

void SecretBytes::wipe() {
    if (data_) wipeMemory(data_.get(), size_ + 1);
    data_.reset();
    size_ = 0;
}

char* SecretBytes::mallocCopy() const {
    auto* copy = static_cast<char*>(std::malloc(size_ + 1));
    if (!copy) return nullptr;
    if (size_ > 0) std::memcpy(copy, data_.get(), size_);
    copy[size_] = '\0';
    return copy;
}

SecretBytes SecretBytes::takeFrom(QString& text) {
    QByteArray utf8 = text.toUtf8();
    SecretBytes secret(utf8.constData(), size_t(utf8.size()));
    // The conversion is ours alone; the UTF-16 buffer may be shared with the widget it came
    // from, which is why it is zeroed in place instead of through a detaching copy.
    wipeMemory(utf8.data(), size_t(utf8.size()));
    if (text.data_ptr().isMutable())
        wipeMemory(const_cast<QChar*>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text = QString();
    return secret;
}

}  // namespace tarnwick
