// A fake net server and a fake super node that brokers, on 127.0.0.1, for
// tests with two engines. The net server answers get-my-SN (1) and peer-SN
// queries (0) with this super node. The super node answers pings (2) and keeps
// each pinger's peer id and port; it forwards a TCP broker request (130) as a
// TCP broker order (131) and a UDP broker request (134) as a UDP broker order
// (135) to the target, and a punch request (3) as a punch order (4) to the
// target with a punch reply (252) to the requester (target offline: a reply
// with the online flag 0). Addresses in what it forwards are always 127.0.0.1.
// Both start their threads only when told, so that a child process can be
// forked first.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "fake_super_node.h"

namespace fake_broker {

using fake_sn::Bytes;
using fake_sn::le32;
using fake_sn::Received;
using fake_sn::W;

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class Broker : public fake_sn::Endpoint {
public:
    explicit Broker(std::string id = "SUPERNODE000003V") : id_(std::move(id)) {}
    ~Broker() override { stop(); }
    const std::string& id() const { return id_; }
    std::atomic<int> order_copies{1};       // orders sent per request
    std::atomic<bool> punch_orders{true};   // false: the punch reply goes out, the order does not

    // The UDP port a peer id pings from, 0 while unknown.
    uint16_t port_of(const std::string& peer_id) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = pingers_.find(peer_id);
        return it == pingers_.end() ? 0 : it->second;
    }

protected:
    void on(const Received& r) override {
        const Bytes& d = r.data;
        switch (r.type) {
        case 2:
            if (d.size() < 25) return;
            {
                std::lock_guard<std::mutex> lock(mu_);
                pingers_[std::string(d.begin() + 9, d.begin() + 25)] = r.from_port;
            }
            send_to(r.from_port, W::head(253).id(id_).out);
            break;
        case 130: {  // seq, address, TCP port, target
            if (d.size() < 35) return;
            const uint16_t to = port_of(std::string(d.begin() + 19, d.begin() + 35));
            if (to == 0) return;
            const Bytes order = W::head(131).u32(le32(&d[5])).ip("127.0.0.1").u16(le16(&d[13])).out;
            for (int i = 0; i < order_copies; ++i) send_to(to, order);
            break;
        }
        case 134: {  // seq, address, UDP port, target, requester
            if (d.size() < 55) return;
            const uint16_t to = port_of(std::string(d.begin() + 19, d.begin() + 35));
            if (to == 0) return;
            const std::string requester(d.begin() + 39, d.begin() + 55);
            const Bytes order = W::head(135).u32(le32(&d[5])).ip("127.0.0.1").u16(le16(&d[13])).id(requester).out;
            for (int i = 0; i < order_copies; ++i) send_to(to, order);
            break;
        }
        case 3: {  // own id, target id, connection id
            if (d.size() < 61) return;
            const std::string requester(d.begin() + 9, d.begin() + 25), target(d.begin() + 29, d.begin() + 45);
            const uint16_t conn_id = le16(&d[45]);
            const uint16_t to = port_of(target);
            if (to == 0) {
                send_to(r.from_port, W::head(252).id(id_).id(target).u8(0).out);
                return;
            }
            const Bytes order =
                W::head(4).id(requester).ip("127.0.0.1").u16(r.from_port).u16(conn_id).u32(0).u16(0).u16(0).out;
            for (int i = 0; punch_orders && i < order_copies; ++i) send_to(to, order);
            send_to(r.from_port,
                    W::head(252).id(id_).id(target).u8(1).ip("127.0.0.1").u16(to).u16(conn_id).u32(0).u16(to).u16(0).out);
            break;
        }
        default: break;
        }
    }

private:
    std::string id_;
    std::mutex mu_;
    std::map<std::string, uint16_t> pingers_;
};

class NetServer : public fake_sn::Endpoint {
public:
    explicit NetServer(const Broker* sn) : sn_(sn) {}
    ~NetServer() override { stop(); }

protected:
    void on(const Received& r) override {
        if (r.type == 1) {
            send_to(r.from_port, W::head(254).u8(1).u16(0).u32(1).id(sn_->id()).ip("127.0.0.1").u16(sn_->port()).out);
        } else if (r.type == 0 && r.data.size() >= 25) {
            const std::string queried(r.data.begin() + 9, r.data.begin() + 25);
            send_to(r.from_port,
                    W::head(255).u8(1).u32(0).id(sn_->id()).ip("127.0.0.1").u16(sn_->port()).id(queried).u32(0).out);
        }
    }

private:
    const Broker* sn_;
};

}  // namespace fake_broker
