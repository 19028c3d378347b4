#pragma once
// Multicast callbacks. Subscribing returns a token; raising while a subscriber removes itself
// (or another one) is safe: removed subscribers are not called again.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kd {

using EventToken = uint64_t;

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventToken Subscribe(Handler h) {
        EventToken t = ++lastToken_;
        handlers_.push_back(std::make_shared<Entry>(Entry{t, std::move(h), true}));
        return t;
    }
    void Unsubscribe(EventToken token) {
        for (size_t i = 0; i < handlers_.size(); ++i)
            if (handlers_[i]->token == token) {
                handlers_[i]->alive = false;
                handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
    void Clear() {
        for (auto& h : handlers_) h->alive = false;
        handlers_.clear();
    }
    size_t count() const { return handlers_.size(); }

    // The subscribers are read from a copy taken first, so a handler may subscribe, unsubscribe or
    // even destroy the event's owner. The copy of a few lies on the stack: raising an event
    // allocates nothing.
    void Invoke(Args... args) const {
        const size_t n = handlers_.size();
        if (n == 0) return;
        if (n <= kOnStack) {
            std::array<std::shared_ptr<Entry>, kOnStack> snapshot;
            for (size_t i = 0; i < n; ++i) snapshot[i] = handlers_[i];
            for (size_t i = 0; i < n; ++i)
                if (snapshot[i]->alive) snapshot[i]->fn(args...);
            return;
        }
        auto snapshot = handlers_;
        for (auto& e : snapshot)
            if (e->alive) e->fn(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    static constexpr size_t kOnStack = 8;
    struct Entry {
        EventToken token;
        Handler fn;
        bool alive;
    };
    std::vector<std::shared_ptr<Entry>> handlers_;
    EventToken lastToken_ = 0;
};

}  // namespace kd
