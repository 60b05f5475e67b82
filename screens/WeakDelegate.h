#pragma once

#include <QObject>
#include <QPointer>

namespace tarnwick {

// A delegate held weakly: the interface pointer is handed out only while the QObject behind
// it lives. A delegate that is not a QObject is held as a plain pointer and must outlive the
// holder. Thread: the GUI thread.
template <class Interface>
class WeakDelegate {
public:
    WeakDelegate() = default;
    explicit WeakDelegate(Interface* delegate) { reset(delegate); }

    void reset(Interface* delegate) {
        delegate_ = delegate;
        object_ = dynamic_cast<QObject*>(delegate);
        isObject_ = object_ != nullptr;
    }
    Interface* get() const {
        if (isObject_ && object_.isNull()) return nullptr;
        return delegate_;
    }

private:
    Interface* delegate_ = nullptr;
    QPointer<QObject> object_;
    bool isObject_ = false;
};

}  // namespace tarnwick
