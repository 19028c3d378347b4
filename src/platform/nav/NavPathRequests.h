#pragma once
// Path requests planned a slice at a time. Every frame the world's Update spends at most a
// fixed number of search iterations on them, shared by all requests in arrival order, so that
// planning never costs more than about half a millisecond of a frame however many long paths
// are asked for at once; a request waits until the slices before it are done. The corners
// that come out are those NavMeshWorld::CalculatePath gives for the same two points.
#include "platform/nav/NavMeshTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class dtNavMeshQuery;
class dtQueryFilter;

namespace kd {

class NavMeshWorld;

class NavPathRequests {
public:
    // The frame's planning, the crowd's share included, within 0.5 ms on one core of the
    // machines we measure on, busy ones too, with room to spare (bench/nav_bench.cpp,
    // BM_PlanningWithCrowd: a search iteration across the city costs 0.3 to 0.5 us, and the
    // crowd's own update of twenty agents all asking at once up to 0.2 ms). It must leave the
    // requests a quarter of it beside the crowd's largest share (NavMeshWorld checks).
    static constexpr int kIterationsPerFrame = 400;
    // What finishing a path (its corridor turned into corners) is counted as, in iterations.
    static constexpr int FinishCost(int polys) { return polys; }
    static constexpr int kMostFinishWaits = 30;

    enum class State { Unknown, Pending, Ready, Failed };

    explicit NavPathRequests(NavMeshWorld& world);
    ~NavPathRequests();
    NavPathRequests(const NavPathRequests&) = delete;
    NavPathRequests& operator=(const NavPathRequests&) = delete;

    // A ticket for the path; 0 when an end is not a number. Points off the mesh give a ticket
    // that fails on the next Update.
    int Request(Vector3 from, Vector3 to, int areaMask = NavArea::AllAreas);
    State state(int ticket) const;
    // Hands over a finished path (Ready or Failed) and forgets the ticket; false while it is
    // pending or for an unknown ticket.
    bool Take(int ticket, NavMeshPath& path);
    void Cancel(int ticket);

    // Spends the frame's iterations less `reserved` (what the crowd may spend planning this
    // frame; called by NavMeshWorld::Update). However much is reserved, the requests keep a
    // quarter of the budget (at least one iteration), so they never wait for ever.
    void Update(int reserved = 0);

    int pendingCount() const;
    // Search iterations spent by the last Update (finishing paths counted, see FinishCost), and
    // what it left to the crowd.
    int lastFrameIterations() const { return lastIterations_; }
    int lastFrameReserved() const { return lastReserved_; }
    // Tests and benchmarks may plan with a smaller or larger budget.
    void SetIterationsPerFrame(int iterations);
    int iterationsPerFrame() const { return budget_; }

private:
    struct Slot {
        int ticket = 0;  // 0: free
        State state = State::Unknown;
        bool started = false;
        bool searched = false;  // the search is done and its corridor in polys_; the corners are not
        Vector3 from, to;
        Vector3 start, end;  // on the mesh
        std::uint32_t startRef = 0, endRef = 0;
        int areaMask = 0;
        NavMeshPath path;
    };
    Slot* Find(int ticket);
    const Slot* Find(int ticket) const;
    bool Begin(Slot& s);
    bool Finalize(Slot& s);
    void Finish(Slot& s);

    NavMeshWorld& world_;
    dtNavMeshQuery* query_ = nullptr;        // its own: a sliced search lives in the query object
    std::unique_ptr<dtQueryFilter> filter_;  // the running search's
    std::vector<Slot> slots_;                // kept between requests for their storage
    struct Queued {
        int slot, ticket;  // the ticket tells a reused slot from the request that queued it
    };
    std::vector<Queued> queue_;  // in arrival order
    size_t head_ = 0;
    std::vector<std::uint32_t> polys_;
    std::vector<float> straight_;
    int finalPolys_ = 0;  // the corridor of the searched request at the head of the queue
    bool finalPartial_ = false;
    int finishWaits_ = 0;  // frames it has waited for room
    int nextTicket_ = 1;
    int budget_ = kIterationsPerFrame;
    int lastIterations_ = 0;
    int lastReserved_ = 0;
};

}  // namespace kd
