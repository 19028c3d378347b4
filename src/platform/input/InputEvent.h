#pragma once
// A list of subscribers called in subscription order. Subscribing returns a token for
// Unsubscribe. Raising is safe while a subscriber adds or removes subscribers (itself included):
// those removed are not called any more, those added are called from the next raise on.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kd {

template <typename... Args>
class InputEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    InputEvent() = default;
    InputEvent(const InputEvent&) = delete;
    InputEvent& operator=(const InputEvent&) = delete;
    ~InputEvent() { *alive_ = false; }

    Token Subscribe(Handler handler) {
        Token t = ++lastToken_;
        entries_.push_back({t, std::make_shared<Handler>(std::move(handler))});
        return t;
    }

    bool Unsubscribe(Token token) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
        if (it == entries_.end()) return false;
        entries_.erase(it);
        return true;
    }

    void Raise(Args... args) const {
        if (entries_.empty()) return;
        std::vector<Entry> snapshot = entries_;
        std::shared_ptr<bool> alive = alive_;  // a subscriber may destroy the event's owner
        for (const Entry& e : snapshot) {
            if (!*alive) return;
            bool still = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.token == e.token; });
            if (still && *e.handler) (*e.handler)(args...);
        }
    }

    size_t count() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        Token token;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> entries_;
    Token lastToken_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kd
