// What the manager's tests share: running a piece of code on the manager
// thread and waiting for its answer.
#pragma once

#include "manager/em_thread.h"

namespace manager_test {

// Runs fn (returning int) on the manager thread; its answer, or the hop's error.
template <class F>
int on_manager(F fn) {
    struct message {
        em_wait_head head;
        F* fn;
    } m = {{}, &fn};
    return em_post_and_wait(
        [](void* data) {
            message* mm = static_cast<message*>(data);
            em_answer(&mm->head, (*mm->fn)());
            return 0;
        },
        &m.head);
}

}  // namespace manager_test
