#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Work on items 0 .. count-1 done by worker threads, its results taken by one thread in item order.
// The workers run at most `ahead` items beyond the one the taker waits for, so that no more than
// that many results (and as many items in work) are ever held, however far the taker falls behind.
// With one worker or fewer no thread is started: each item is worked on by the taker itself, when
// it takes it.
//
// Only the work function runs on the workers; the taker alone sees the results.
template <class TResult> class TOrderedPool
{
  public:
    using TWork = std::function<TResult(int index)>;

    TOrderedPool(int count, int workers, int ahead, TWork work)
        : FCount(count), FAhead(ahead < 1 ? 1 : ahead), FWork(std::move(work))
    {
        if (workers <= 1 || count <= 1)
            return;
        FSlots.resize(static_cast<std::size_t>(FAhead));
        const int threads = workers < count ? workers : count;
        FThreads.reserve(static_cast<std::size_t>(threads));
        try {
            for (int i = 0; i < threads; ++i)
                FThreads.emplace_back([this] { Run(); });
        } catch (...) {
            Stop();
            throw;
        }
    }

    ~TOrderedPool() { Stop(); }

    TOrderedPool(const TOrderedPool&) = delete;
    TOrderedPool& operator=(const TOrderedPool&) = delete;

    // The result of the next item in order. While it is not ready, `idle` is called every `slice`,
    // on the taker's thread. What the work threw is thrown here, for its item.
    TResult Take(const std::function<void()>& idle = {},
                 std::chrono::milliseconds slice = std::chrono::milliseconds(16))
    {
        // Only the taker changes FFreed, so it reads it without the lock.
        const int index = FFreed;
        if (FThreads.empty()) {
            ++FFreed;
            return FWork(index);
        }
        TSlot& slot = FSlots[static_cast<std::size_t>(index % FAhead)];
        std::unique_lock lock(FMutex);
        while (!slot.Done) {
            if (FReady.wait_for(lock, slice, [&] { return slot.Done; }))
                break;
            if (idle) {
                lock.unlock();
                idle();
                lock.lock();
            }
        }
        slot.Done = false;
        TSlot taken = std::move(slot);
        slot = TSlot();
        FFreed = index + 1;
        lock.unlock();
        FRoom.notify_all();
        if (taken.Error)
            std::rethrow_exception(taken.Error);
        return std::move(*taken.Result);
    }

  private:
    struct TSlot
    {
        bool Done = false;
        std::optional<TResult> Result;
        std::exception_ptr Error;
    };

    void Run()
    {
        for (;;) {
            int index = 0;
            {
                std::unique_lock lock(FMutex);
                FRoom.wait(lock, [this] { return FStopping || FNext >= FCount || FNext < FFreed + FAhead; });
                if (FStopping || FNext >= FCount)
                    return;
                index = FNext++;
            }
            TSlot done;
            done.Done = true;
            try {
                done.Result.emplace(FWork(index));
            } catch (...) {
                done.Error = std::current_exception();
            }
            {
                const std::lock_guard lock(FMutex);
                FSlots[static_cast<std::size_t>(index % FAhead)] = std::move(done);
            }
            FReady.notify_one();
        }
    }

    void Stop()
    {
        {
            const std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FRoom.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
        FThreads.clear();
    }

    const int FCount;
    const int FAhead;
    const TWork FWork;

    std::mutex FMutex;
    std::condition_variable FReady; // a result is done
    std::condition_variable FRoom;  // an item may be started, or the pool stops
    std::vector<TSlot> FSlots;      // item i in slot i % FAhead, from its end until it is taken
    int FNext = 0;                  // the next item to start
    int FFreed = 0;                 // the items before it are taken; the next to take
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
