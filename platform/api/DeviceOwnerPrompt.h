#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace tarnwick {

// Something the device owner typed in answer to an authentication prompt (a password), as
// UTF-8 bytes. The buffer is overwritten with zeros when the object ends (or is moved from),
// so the text does not linger in freed memory. Never log it. Move-only.
class SecretBytes {
public:
    SecretBytes() = default;
    SecretBytes(const char* data, size_t size);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    // Takes the text out of `text`: its UTF-16 buffer (shared copies included) and the UTF-8
    // conversion are zeroed, and `text` is left empty.
    static SecretBytes takeFrom(QString& text);

    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    // A NUL-terminated copy made with malloc(), as the authentication library frees answers with
    // free(); null when out of memory.
    char* mallocCopy() const;
    void wipe();

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// Overwrites `size` bytes at `data` with zeros in a way the compiler does not remove.
void wipeMemory(void* data, size_t size);

// The owner's side of an authentication conversation: a dialog of the window that says why the
// owner is asked and for whom, shows what the authentication service says (a fingerprint
// reader's instructions, a refusal) and asks for what it wants typed.
// Thread: the main thread; the handlers are called on it too, and never after close().
class DeviceOwnerPrompt {
public:
    virtual ~DeviceOwnerPrompt() = default;

    // Shows the prompt. `cancelled` is called at most once, when the owner dismisses it.
    virtual void open(const QString& reason, const QString& userName, std::function<void()> cancelled) = 0;
    // A message of the authentication service; `isError` for a refusal or a fault.
    virtual void showMessage(const QString& text, bool isError) = 0;
    // Asks for a text with the service's `prompt` ("Password: "); `echo` false hides what is
    // typed. `answer` is called at most once, with what the owner typed.
    virtual void ask(const QString& prompt, bool echo, std::function<void(SecretBytes)> answer) = 0;
    // The request ended: the prompt goes away and calls nothing more.
    virtual void close() = 0;
};

}  // namespace tarnwick
