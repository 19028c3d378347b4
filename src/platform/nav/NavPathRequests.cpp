#include "platform/nav/NavPathRequests.h"

#include "platform/base/Log.h"
#include "platform/nav/NavMeshWorld.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

namespace kd {

namespace {
constexpr int kMaxPathPolys = 4096;
constexpr int kQueryNodes = 65535;
const float* F(const Vector3& v) { return &v.x; }
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

NavPathRequests::NavPathRequests(NavMeshWorld& world) : world_(world), filter_(std::make_unique<dtQueryFilter>()) {
    query_ = dtAllocNavMeshQuery();
    if (!query_ || dtStatusFailed(query_->init(world_.navMesh(), kQueryNodes))) {
        Log::Error("NavMesh: the path planner's query could not be created");
        dtFreeNavMeshQuery(query_);
        query_ = nullptr;
    }
    polys_.resize(kMaxPathPolys);
    straight_.resize(kMaxPathPolys * 3);
}

NavPathRequests::~NavPathRequests() { dtFreeNavMeshQuery(query_); }

NavPathRequests::Slot* NavPathRequests::Find(int ticket) {
    if (ticket <= 0) return nullptr;
    for (Slot& s : slots_)
        if (s.ticket == ticket) return &s;
    return nullptr;
}

const NavPathRequests::Slot* NavPathRequests::Find(int ticket) const {
    return const_cast<NavPathRequests*>(this)->Find(ticket);
}

int NavPathRequests::Request(Vector3 from, Vector3 to, int areaMask) {
    if (!Finite(from) || !Finite(to)) return 0;
    size_t i = 0;
    while (i < slots_.size() && slots_[i].ticket != 0) ++i;
    if (i == slots_.size()) slots_.emplace_back();
    Slot& s = slots_[i];
    s.ticket = nextTicket_++;
    if (nextTicket_ <= 0) nextTicket_ = 1;
    s.state = State::Pending;
    s.started = false;
    s.searched = false;
    s.from = from;
    s.to = to;
    s.areaMask = areaMask;
    s.path.ClearCorners();
    // The queue is compacted when it has been walked through, so it does not grow for ever.
    if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
    }
    queue_.push_back({static_cast<int>(i), s.ticket});
    return s.ticket;
}

NavPathRequests::State NavPathRequests::state(int ticket) const {
    const Slot* s = Find(ticket);
    return s ? s->state : State::Unknown;
}

bool NavPathRequests::Take(int ticket, NavMeshPath& path) {
    Slot* s = Find(ticket);
    if (!s || s->state == State::Pending) return false;
    path.status = s->path.status;
    path.corners.assign(s->path.corners.begin(), s->path.corners.end());
    s->ticket = 0;
    s->state = State::Unknown;
    return true;
}

void NavPathRequests::Cancel(int ticket) {
    if (Slot* s = Find(ticket)) {
        s->ticket = 0;
        s->state = State::Unknown;
    }
}

int NavPathRequests::pendingCount() const {
    int n = 0;
    for (const Slot& s : slots_) n += s.ticket && s.state == State::Pending ? 1 : 0;
    return n;
}

void NavPathRequests::SetIterationsPerFrame(int iterations) { budget_ = std::max(1, iterations); }

// Ends on the mesh and the search started; false (and Failed) when an end is off the mesh.
bool NavPathRequests::Begin(Slot& s) {
    s.started = true;
    finishWaits_ = 0;
    const NavMeshBuildSettings& st = world_.settings();
    const Vector3 ext{Mathf::Max(1.0f, st.agentRadius * 2), st.agentHeight + st.agentClimb,
                      Mathf::Max(1.0f, st.agentRadius * 2)};
    s.startRef = world_.FindNearest(s.from, ext, s.areaMask, &s.start);
    s.endRef = world_.FindNearest(s.to, ext, s.areaMask, &s.end);
    // The search keeps using the filter until it is finished.
    world_.FillFilter(*filter_, s.areaMask);
    if (!query_ || !s.startRef || !s.endRef ||
        dtStatusFailed(query_->initSlicedFindPath(s.startRef, s.endRef, F(s.start), F(s.end), filter_.get()))) {
        s.state = State::Failed;
        return false;
    }
    return true;
}

bool NavPathRequests::Finalize(Slot& s) {
    finalPolys_ = 0;
    const dtStatus st = query_->finalizeSlicedFindPath(polys_.data(), &finalPolys_, kMaxPathPolys);
    if (dtStatusFailed(st) || finalPolys_ == 0) {
        s.state = State::Failed;
        return false;
    }
    s.searched = true;
    finalPartial_ = dtStatusDetail(st, DT_PARTIAL_RESULT);
    return true;
}

void NavPathRequests::Finish(Slot& s) {
    s.searched = false;
    const int npolys = finalPolys_;
    const bool partial = finalPartial_ || polys_[static_cast<size_t>(npolys - 1)] != s.endRef;
    Vector3 end = s.end;
    if (partial) {
        float closest[3];
        if (dtStatusSucceed(
                query_->closestPointOnPoly(polys_[static_cast<size_t>(npolys - 1)], F(s.end), closest, nullptr)))
            end = {closest[0], closest[1], closest[2]};
    }
    int n = 0;
    if (dtStatusFailed(query_->findStraightPath(F(s.start), F(end), polys_.data(), npolys, straight_.data(), nullptr,
                                                nullptr, &n, kMaxPathPolys)) ||
        n == 0) {
        s.state = State::Failed;
        return;
    }
    s.path.corners.clear();
    for (int i = 0; i < n; ++i)
        s.path.corners.push_back({straight_[static_cast<size_t>(i * 3)], straight_[static_cast<size_t>(i * 3 + 1)],
                                  straight_[static_cast<size_t>(i * 3 + 2)]});
    s.path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    s.state = State::Ready;
}

void NavPathRequests::Update(int reserved) {
    lastReserved_ = std::max(0, reserved);
    int left = std::max(budget_ - lastReserved_, std::max(1, budget_ / 4));
    lastIterations_ = 0;
    while (left > 0 && head_ < queue_.size()) {
        const Queued q = queue_[head_];
        Slot& s = slots_[static_cast<size_t>(q.slot)];
        if (s.ticket != q.ticket || s.state != State::Pending) {  // cancelled or taken
            ++head_;
            continue;
        }
        if (!s.searched) {
            if (!s.started && !Begin(s)) {
                ++head_;
                continue;
            }
            int done = 0;
            const dtStatus st = query_->updateSlicedFindPath(left, &done);
            // A search always costs at least one iteration, so the loop ends.
            done = std::max(done, 1);
            left -= done;
            lastIterations_ += done;
            if (dtStatusInProgress(st)) break;  // the budget ran out inside this search
            if (dtStatusFailed(st) || !Finalize(s)) {
                s.state = State::Failed;
                ++head_;
                continue;
            }
        }
        // Turning the corridor into corners costs about a search iteration a polygon. A path
        // that does not fit in what is left waits for a frame where it does; one that fits in
        // no frame (longer than the budget), or has waited kMostFinishWaits frames while the
        // crowd kept planning, is finished alone at the start of a frame.
        const int cost = FinishCost(finalPolys_);
        if (cost > left) {
            const bool alone = lastIterations_ == 0 && (cost >= budget_ || finishWaits_ >= kMostFinishWaits);
            if (!alone) {
                ++finishWaits_;
                break;
            }
        }
        finishWaits_ = 0;
        Finish(s);
        left -= cost;
        lastIterations_ += cost;
        ++head_;
    }
}

}  // namespace kd
