#pragma once

#include <functional>
#include <utility>

namespace telmora {

// Keeps a handler that yields to the event loop from running inside itself. A call that
// arrives while the handler runs (from one of its pauses) is not nested: it is noted, and
// the handler runs once more right after the running call has finished. Several calls
// during one run give one more run, which sees the state as it is then (for the
// satellite list: the user's last choice).
//
//     const auto turn = rerun.Begin([this] { Handler(); });
//     if (!turn) return; // deferred
class DeferredRerun {
public:
    class Turn {
    public:
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() {
            if (owner_ != nullptr) owner_->Finish(handler_);
        }
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        friend class DeferredRerun;
        Turn(DeferredRerun* owner, std::function<void()> handler)
            : owner_(owner), handler_(std::move(handler)) {}
        DeferredRerun* owner_;
        std::function<void()> handler_;
    };

    // A turn that runs the handler (true), or an empty one when it is already running.
    [[nodiscard]] Turn Begin(std::function<void()> handler) {
        if (running_) {
            pending_ = true;
            return Turn(nullptr, {});
        }
        running_ = true;
        return Turn(this, std::move(handler));
    }

    bool Running() const { return running_; }

private:
    void Finish(const std::function<void()>& handler) {
        running_ = false;
        if (!pending_) return;
        pending_ = false;
        if (handler) handler();
    }

    bool running_ = false;
    bool pending_ = false;
};

} // namespace telmora
