/*
 * Points at the target's ObjectLife record instead of the target, so holding a Ref does not keep
 * the object alive. Each non-empty Ref adds one to refs, and whichever goes last, the object or
 * its final handle, deletes the record.
 */
#pragma once
// Weak handle to a scene object or component: reads empty once its target is destroyed.
#include <cstddef>
#include <type_traits>

#include "platform/scene/Object.h"

namespace kd {

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Attach(p ? p->life() : nullptr); }
    Ref(const Ref& o) { Attach(o.life_); }
    Ref(Ref&& o) noexcept : life_(o.life_) { o.life_ = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) {
        // Goes through the live target, so converting a Ref whose target is gone gives an empty
        // one.
        Attach(o.get() ? o.get()->life() : nullptr);
    }
    ~Ref() { Detach(); }

    Ref& operator=(const Ref& o) {
        if (this != &o) {
            ObjectLife* l = o.life_;
            if (l) ++l->refs;
            Detach();
            life_ = l;
        }
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            Detach();
            life_ = o.life_;
            o.life_ = nullptr;
        }
        return *this;
    }
    Ref& operator=(T* p) { return *this = Ref(p); }
    Ref& operator=(std::nullptr_t) {
        Detach();
        return *this;
    }

    T* get() const { return life_ && life_->ptr ? static_cast<T*>(life_->ptr) : nullptr; }
    T* operator->() const { return get(); }
    // Needs a live target; test the Ref first.
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }

    void reset() { Detach(); }

    // Two Refs whose targets are gone compare equal, as both read null.
    template <typename U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(get()) == static_cast<const void*>(o.get());
    }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    template <typename U>
    friend class Ref;
    void Attach(ObjectLife* l) {
        life_ = l;
        if (l) ++l->refs;
    }
    void Detach() {
        if (!life_) return;
        // While the object lives its record must stay, even at refs 0, because the object's
        // destructor still writes to it.
        if (--life_->refs == 0 && life_->ptr == nullptr) delete life_;
        life_ = nullptr;
    }
    ObjectLife* life_ = nullptr;
};

}  // namespace kd
