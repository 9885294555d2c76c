// A worker that never blocks: it waits for tasks with Atomics.waitAsync on a word of the shared
// memory (web_serial_library.js), so the promises of Web Serial settle on it between two tasks.
// A wake through the shared word reaches it directly; emscripten's own calls to a thread go by
// way of the main thread.
#include "platform/web/port_thread.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

extern "C" {
// Starts the loop that runs the posted tasks whenever the word at signal changes.
void vantel_port_thread_listen(const std::atomic<uint32_t>* signal);
}

namespace vantel::platform {
namespace {

struct PortThread {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    std::atomic<uint32_t> signal{0};
    bool started = false;

    static PortThread& Get() {
        static PortThread thread;
        return thread;
    }
};

}  // namespace

void RunOnPortThread(std::function<void()> task) {
    PortThread& port = PortThread::Get();
    bool start = false;
    {
        std::lock_guard lock(port.mutex);
        port.tasks.push_back(std::move(task));
        start = !std::exchange(port.started, true);
    }
    if (start) {
        std::thread([&port] {
            vantel_port_thread_listen(&port.signal);
            // The worker lives on for its event loop, where the tasks and the promises run.
            emscripten_exit_with_live_runtime();
        }).detach();
    }
    port.signal.fetch_add(1);
    emscripten_futex_wake(&port.signal, INT_MAX);
}

}  // namespace vantel::platform

using vantel::platform::PortThread;

extern "C" {

// The listener's turn: runs every task posted so far. A task may post others; they run next turn.
EMSCRIPTEN_KEEPALIVE void vantel_port_thread_run() {
    PortThread& port = PortThread::Get();
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(port.mutex);
        due.swap(port.tasks);
    }
    for (auto& task : due) {
        task();
    }
}
}
