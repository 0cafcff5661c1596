#include "PlayerControl/PlayerAdapter.h"

const fnd::Class& PlayerAdapter::class_info() {
    static const fnd::Class cls = fnd::Class::make<PlayerAdapter>("PlayerAdapter", [](auto& ops) {
        ops.def("setTimer:", &PlayerAdapter::setTimer);
        ops.def("killTimer:", &PlayerAdapter::killTimer);
    });
    return cls;
}

PlayerAdapter::PlayerAdapter() : m_cTimer(std::make_shared<ZVCTimer>()) {}

void PlayerAdapter::setTimer(const fnd::Value& data) {
    PlayerTimerRecord record;
    if (!player_read_record(data, &record)) return;
    m_cTimer->setTimer(record.timerId, record.interval, record.repeats != 0, record.callback, record.userData);
}

void PlayerAdapter::killTimer(const fnd::Value& data) {
    PlayerKillRecord record;
    if (!player_read_record(data, &record)) return;
    m_cTimer->killTimer(record.timerId);
}
