// Peer commands against reference bytes written by data/peer_commands.py, an
// encoder of its own. Parsers are also fed every prefix of each reference in
// a buffer of exactly that size, so a read past the bytes shows under ASan.
#include "p2p/dk_p2p_cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zs_inet.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The reference inputs of the generator.
const uint8_t kGcid[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const char kPeerId[] = "0123456789AB003V";
const char kAddress[] = "192.168.1.20";
constexpr uint32_t kConnId = 0x80001234u;
constexpr uint64_t kFileSize = 0x123456789AULL;
constexpr uint32_t kTcpPort = 1080;
constexpr uint32_t kCapability = 339967;
// Bytes of a handshake up to the end of its address text, and of a response up to its peer id.
constexpr int kHandshakeAddressEnd = 9 + 4 + 1 + 4 + 20 + 8 + 1 + 4 + 16 + 4 + 12;
constexpr int kRespPeerIdEnd = 9 + 1 + 4 + 16;

const std::map<std::string, Bytes>& references() {
    static const std::map<std::string, Bytes> rows = [] {
        std::map<std::string, Bytes> out;
        std::ifstream in(std::string(VOD_TEST_DATA_DIR) + "/peer_commands.hex");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name, hex;
            fields >> name >> hex;
            Bytes bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            out[name] = bytes;
        }
        return out;
    }();
    return rows;
}

const Bytes& reference(const std::string& name) {
    auto it = references().find(name);
    if (it == references().end()) {
        ADD_FAILURE() << "no reference " << name;
        static const Bytes empty;
        return empty;
    }
    return it->second;
}

void put_int32(Bytes* b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

DK_P2P_HANDSHAKE reference_handshake(const char* trailer = "", uint8_t public_address = 0) {
    DK_P2P_HANDSHAKE h{};
    h.connection_id = kConnId;
    std::memcpy(h.gcid, kGcid, 20);
    h.file_size = kFileSize;
    std::memcpy(h.peer_id, kPeerId, 16);
    std::strcpy(h.address, kAddress);
    h.address_length = static_cast<int32_t>(std::strlen(kAddress));
    h.tcp_port = kTcpPort;
    h.capability = kCapability;
    h.public_address = public_address;
    h.trailer_length = static_cast<int32_t>(std::strlen(trailer));
    std::memcpy(h.trailer, trailer, std::strlen(trailer));
    return h;
}

DK_P2P_HANDSHAKE_RESP reference_resp(uint8_t result, const char* trailer = "", uint8_t public_address = 0) {
    DK_P2P_HANDSHAKE_RESP r{};
    r.result = result;
    std::memcpy(r.peer_id, kPeerId, 16);
    r.capability = kCapability;
    r.public_address = public_address;
    r.trailer_length = static_cast<int32_t>(std::strlen(trailer));
    std::memcpy(r.trailer, trailer, std::strlen(trailer));
    return r;
}

using Builder = std::function<int(uint8_t**, int32_t*, int32_t)>;

// Runs a builder for one transport kind and returns the whole buffer.
Bytes run_builder(const Builder& build, int32_t kind) {
    uint8_t* buffer = nullptr;
    int32_t length = -1;
    EXPECT_EQ(0, build(&buffer, &length, kind));
    if (buffer == nullptr) return {};
    Bytes out(buffer, buffer + length);
    zs_free(buffer);
    return out;
}

struct BuilderRow {
    const char* reference;
    int32_t body_length;
    Builder build;
};

TEST(PeerCommandBuilders, MatchReferenceBytesOverTcpAndReliableUdp) {
    const DK_P2P_HANDSHAKE hs = reference_handshake();
    const DK_P2P_HANDSHAKE hs_trailer = reference_handshake("xyz", 1);
    const DK_P2P_HANDSHAKE_RESP resp = reference_resp(0);
    const DK_P2P_HANDSHAKE_RESP resp_open = reference_resp(105);
    const DK_P2P_HANDSHAKE_RESP resp_trailer = reference_resp(0, "tail!", 1);
    const DK_P2P_REQUEST last_unit{122 * 8192, 1000000 - 122 * 8192};
    const DK_P2P_REQUEST unit7{7 * 8192, 8192};
    const BuilderRow rows[] = {
        {"handshake_v62", 117 + 12, [&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake(b, l, k, &hs); }},
        {"handshake_v62_trailer", 117 + 12 + 3,
         [&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake(b, l, k, &hs_trailer); }},
        {"handshake_resp_v62", 72, [&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake_resp(b, l, k, &resp); }},
        {"handshake_resp_already_open_105", 72,
         [&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake_resp(b, l, k, &resp_open); }},
        {"handshake_resp_v62_trailer", 72 + 5,
         [&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake_resp(b, l, k, &resp_trailer); }},
        {"interested", 10, dk_p2p_build_interested},
        {"range_list_empty", 6, dk_p2p_build_range_list},
        {"keepalive", 1, dk_p2p_build_keepalive},
        {"probe", 1, dk_p2p_build_probe},
        {"cancel", 1, dk_p2p_build_cancel},
        {"query_resp", 1, dk_p2p_build_query_resp},
        {"request_last_unit", 48, [&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_request(b, l, k, &last_unit); }},
        {"request_unit_7", 48, [&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_request(b, l, k, &unit7); }},
    };
    for (const BuilderRow& row : rows) {
        SCOPED_TRACE(row.reference);
        const Bytes tcp = run_builder(row.build, 1);
        EXPECT_EQ(reference(row.reference), tcp);
        ASSERT_EQ(static_cast<size_t>(8 + row.body_length), tcp.size());
        DK_P2P_CMD_HEADER head{};
        ASSERT_EQ(0, dk_p2p_parse_header(tcp.data(), static_cast<int32_t>(tcp.size()), &head));
        EXPECT_EQ(62, head.version);
        EXPECT_EQ(row.body_length, head.body_length);

        // Over reliable UDP the same command follows 33 bytes left for the datagram header.
        const Bytes udp = run_builder(row.build, DK_P2P_TRANSPORT_RUDP);
        ASSERT_EQ(tcp.size() + 33, udp.size());
        EXPECT_EQ(tcp, Bytes(udp.begin() + 33, udp.end()));
    }
}

TEST(PeerCommandBuilders, HandshakeInitTakesTheLocalIdentity) {
    zs_set_peerid(kPeerId, 16);
    zs_set_local_ip(zs_inet_addr(kAddress));
    DK_P2P_HANDSHAKE hs{};
    ASSERT_EQ(0, dk_p2p_handshake_init(&hs, kConnId, kGcid, kFileSize, kTcpPort));
    EXPECT_STREQ(kAddress, hs.address);
    EXPECT_EQ(0, hs.public_address);  // a LAN address
    EXPECT_EQ(reference("handshake_v62"),
              run_builder([&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake(b, l, k, &hs); }, 0));

    DK_P2P_HANDSHAKE_RESP resp{};
    ASSERT_EQ(0, dk_p2p_handshake_resp_init(&resp, 105));
    EXPECT_EQ(reference("handshake_resp_already_open_105"),
              run_builder([&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake_resp(b, l, k, &resp); }, 0));

    // A documentation-range address is not a LAN address: the flag is announced.
    zs_set_local_ip(zs_inet_addr("203.0.113.5"));
    ASSERT_EQ(0, dk_p2p_handshake_init(&hs, kConnId, kGcid, kFileSize, kTcpPort));
    EXPECT_STREQ("203.0.113.5", hs.address);
    EXPECT_EQ(1, hs.public_address);
    EXPECT_EQ(339967u, hs.capability);
}

TEST(PeerCommandBuilders, TrailerIsCutTo255Bytes) {
    DK_P2P_HANDSHAKE hs = reference_handshake();
    std::memset(hs.trailer, 'T', sizeof hs.trailer);
    hs.trailer_length = 400;
    const Bytes out =
        run_builder([&](uint8_t** b, int32_t* l, int32_t k) { return dk_p2p_build_handshake(b, l, k, &hs); }, 0);
    EXPECT_EQ(static_cast<size_t>(8 + 117 + 12 + 255), out.size());
}

// Fields of the reference handshake that every version carries.
void expect_handshake_base(const DK_P2P_HANDSHAKE& h) {
    EXPECT_EQ(kConnId, h.connection_id);
    EXPECT_EQ(0, std::memcmp(kGcid, h.gcid, 20));
    EXPECT_EQ(kFileSize, h.file_size);
    EXPECT_STREQ(kPeerId, h.peer_id);
    EXPECT_STREQ(kAddress, h.address);
    EXPECT_EQ(12, h.address_length);
}


TEST(PeerCommandParsers, HandshakeOfEveryVersionReadsItsFields) {
    for (int v : {50, 52, 55, 58, 59, 61, 62}) {
        const std::string name = "handshake_v" + std::to_string(v);
        SCOPED_TRACE(name);
        const Bytes& b = reference(name);
        DK_P2P_HANDSHAKE h;
        ASSERT_EQ(0, dk_p2p_parse_handshake(b.data(), static_cast<int32_t>(b.size()), &h));
        EXPECT_EQ(v, h.header.version);
        EXPECT_EQ(DK_P2P_CMD_HANDSHAKE, h.header.type);
        expect_handshake_base(h);
        EXPECT_EQ(kTcpPort, h.tcp_port);
        EXPECT_EQ(kCapability, h.capability);
        EXPECT_EQ(v >= 58 ? 105 : 0, h.client_code);
        EXPECT_EQ(v >= 59 ? 4 : 0, h.client_sub_code);
    }
    // The trailer length comes from the four bytes after the one-byte flag.
    const Bytes& t = reference("handshake_v62_trailer");
    DK_P2P_HANDSHAKE h;
    ASSERT_EQ(0, dk_p2p_parse_handshake(t.data(), static_cast<int32_t>(t.size()), &h));
    expect_handshake_base(h);
    EXPECT_EQ(1, h.public_address);
    ASSERT_EQ(3, h.trailer_length);
    EXPECT_EQ(0, std::memcmp("xyz", h.trailer, 3));
}

TEST(PeerCommandParsers, HandshakeEveryPrefixFailsCleanlyOrKeepsWhatItHas) {
    for (int v : {50, 52, 55, 58, 59, 61, 62}) {
        const Bytes& full = reference("handshake_v" + std::to_string(v));
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE("v" + std::to_string(v) + " prefix " + std::to_string(n));
            Bytes prefix(full.begin(), full.begin() + static_cast<long>(n));
            DK_P2P_HANDSHAKE h;
            const int result = dk_p2p_parse_handshake(prefix.data(), static_cast<int32_t>(n), &h);
            // Before version 61 the last field is fixed-size: any cut is malformed.
            // From 61 on the trailer string ends the command and absent trailing
            // fields are allowed, but the gcid, peer id and address must be there.
            if (v < 61 || n < static_cast<size_t>(kHandshakeAddressEnd)) {
                EXPECT_EQ(DK_P2P_ERR_MALFORMED, result);
            } else {
                ASSERT_EQ(0, result);
                expect_handshake_base(h);
                EXPECT_EQ(n >= static_cast<size_t>(kHandshakeAddressEnd + 4) ? kTcpPort : 0u, h.tcp_port);
                EXPECT_EQ(n >= static_cast<size_t>(kHandshakeAddressEnd + 8) ? kCapability : 0u, h.capability);
                EXPECT_EQ(0, h.trailer_length);
            }
        }
    }
}

TEST(PeerCommandParsers, HandshakeFixedLengthsAreChecked) {
    struct Row {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const Row rows[] = {
        {"gcid length 19", 14, 19},
        {"gcid length 21", 14, 21},
        {"peer id length 15", 47, 15},
        {"address length 24", 67, 24},
        {"address length -1", 67, -1},
        {"body length 0", 4, 0},
        {"body length -5", 4, -5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes b = reference("handshake_v62");
        put_int32(&b, row.offset, row.value);
        DK_P2P_HANDSHAKE h;
        EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_parse_handshake(b.data(), static_cast<int32_t>(b.size()), &h));
    }
}

TEST(PeerCommandParsers, HandshakeTrailerIsBoundedByBodyAndCutTo255) {
    // A body length that stops short of the trailer's bytes: the trailer read fails.
    Bytes b = reference("handshake_v62_trailer");
    put_int32(&b, 4, 117 + 12);
    DK_P2P_HANDSHAKE h;
    EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_parse_handshake(b.data(), static_cast<int32_t>(b.size()), &h));

    // An announced trailer of 300 bytes keeps 255 of them.
    Bytes big = reference("handshake_v62");
    put_int32(&big, big.size() - 4, 300);
    for (int i = 0; i < 300; ++i) big.push_back(static_cast<uint8_t>(i));
    put_int32(&big, 4, static_cast<int32_t>(big.size() - 8));
    ASSERT_EQ(0, dk_p2p_parse_handshake(big.data(), static_cast<int32_t>(big.size()), &h));
    ASSERT_EQ(255, h.trailer_length);
    EXPECT_EQ(254, h.trailer[254]);

    // Announcing 300 bytes with fewer present is malformed; a negative length too.
    Bytes short_trailer(big.begin(), big.end() - 100);
    EXPECT_EQ(DK_P2P_ERR_MALFORMED,
              dk_p2p_parse_handshake(short_trailer.data(), static_cast<int32_t>(short_trailer.size()), &h));
    Bytes negative = reference("handshake_v62");
    put_int32(&negative, negative.size() - 4, -1);
    EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_parse_handshake(negative.data(), static_cast<int32_t>(negative.size()), &h));
}

TEST(PeerCommandParsers, HandshakeResponseOfEveryVersionAndItsPrefixes) {
    for (int v : {50, 52, 55, 58, 59, 60, 62}) {
        const Bytes& full = reference("handshake_resp_v" + std::to_string(v));
        DK_P2P_HANDSHAKE_RESP r;
        ASSERT_EQ(0, dk_p2p_parse_handshake_resp(full.data(), static_cast<int32_t>(full.size()), &r)) << v;
        EXPECT_EQ(0, r.result);
        EXPECT_STREQ(kPeerId, r.peer_id);
        EXPECT_EQ(kCapability, r.capability);
        EXPECT_EQ(v >= 58 ? 105 : 0, r.client_code);
        EXPECT_EQ(v >= 59 ? 4 : 0, r.client_sub_code);
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE("v" + std::to_string(v) + " prefix " + std::to_string(n));
            Bytes prefix(full.begin(), full.begin() + static_cast<long>(n));
            const int result = dk_p2p_parse_handshake_resp(prefix.data(), static_cast<int32_t>(n), &r);
            if (v < 60 || n < static_cast<size_t>(kRespPeerIdEnd)) {
                EXPECT_EQ(DK_P2P_ERR_MALFORMED, result);
            } else {
                ASSERT_EQ(0, result);
                EXPECT_STREQ(kPeerId, r.peer_id);
            }
        }
    }
    const Bytes& t = reference("handshake_resp_v62_trailer");
    DK_P2P_HANDSHAKE_RESP r;
    ASSERT_EQ(0, dk_p2p_parse_handshake_resp(t.data(), static_cast<int32_t>(t.size()), &r));
    EXPECT_EQ(1, r.public_address);
    ASSERT_EQ(5, r.trailer_length);
    EXPECT_EQ(0, std::memcmp("tail!", r.trailer, 5));
}

TEST(PeerCommandParsers, RefusedResponseStopsAfterTheResultByte) {
    const Bytes& b = reference("handshake_resp_refused_106");
    DK_P2P_HANDSHAKE_RESP r;
    ASSERT_EQ(0, dk_p2p_parse_handshake_resp(b.data(), static_cast<int32_t>(b.size()), &r));
    EXPECT_EQ(106, r.result);
    EXPECT_STREQ("", r.peer_id);
    EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_parse_handshake_resp(b.data(), 9, &r));  // no result byte
}

TEST(PeerCommandParsers, RangeListEntriesDecodeOneByOne) {
    const Bytes& b = reference("range_list_entries");
    DK_P2P_RANGE_LIST list;
    ASSERT_EQ(0, dk_p2p_parse_range_list(b.data(), static_cast<int32_t>(b.size()), &list));
    ASSERT_EQ(4, list.entry_count);
    const uint64_t expected[4][2] = {
        {5, 0x0302}, {0, 0}, {0x0102030405060708ULL, 0x1122334455667788ULL}, {0x10000, 0x8000}};
    for (const auto& e : expected) {
        uint64_t start = 1, length = 1;
        ASSERT_EQ(0, dk_p2p_range_list_next(&list, &start, &length));
        EXPECT_EQ(e[0], start);
        EXPECT_EQ(e[1], length);
    }
    uint64_t start, length;
    EXPECT_EQ(ZS_ERR_CODEC_SHORT, dk_p2p_range_list_next(&list, &start, &length));
    EXPECT_EQ(0, list.entries_length);

    // The empty list we send parses with no entries.
    const Bytes& empty = reference("range_list_empty");
    ASSERT_EQ(0, dk_p2p_parse_range_list(empty.data(), static_cast<int32_t>(empty.size()), &list));
    EXPECT_EQ(0, list.entry_count);
    EXPECT_EQ(ZS_ERR_CODEC_SHORT, dk_p2p_range_list_next(&list, &start, &length));
}

TEST(PeerCommandParsers, RangeListPrefixesAndBadEntries) {
    const Bytes& full = reference("range_list_entries");
    const size_t head_end = 9 + 1 + 4;
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE("prefix " + std::to_string(n));
        Bytes prefix(full.begin(), full.begin() + static_cast<long>(n));
        DK_P2P_RANGE_LIST list;
        const int result = dk_p2p_parse_range_list(prefix.data(), static_cast<int32_t>(n), &list);
        if (n < head_end) {
            EXPECT_EQ(DK_P2P_ERR_MALFORMED, result);
            continue;
        }
        ASSERT_EQ(0, result);
        uint64_t start, length;
        int walked = 0;
        while (dk_p2p_range_list_next(&list, &start, &length) == 0) ++walked;
        EXPECT_LT(walked, 4);  // the cut entry is never returned
    }

    // A start wider than eight bytes cannot be held; a negative count is malformed.
    Bytes wide = reference("range_list_entries");
    wide[head_end] = 0x29;
    DK_P2P_RANGE_LIST list;
    ASSERT_EQ(0, dk_p2p_parse_range_list(wide.data(), static_cast<int32_t>(wide.size()), &list));
    uint64_t start, length;
    EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_range_list_next(&list, &start, &length));
    Bytes negative = reference("range_list_entries");
    put_int32(&negative, 10, -1);
    EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_parse_range_list(negative.data(), static_cast<int32_t>(negative.size()), &list));
}

TEST(PeerCommandParsers, DataHeadFollowsTheSendersVersion) {
    struct Row {
        const char* reference;
        uint8_t result;
        uint64_t position;
        int32_t data_length;
        size_t head_length;  // bytes the receiver holds when it parses the head
    };
    const Row rows[] = {
        {"data_v62", 0, 3 * 8192, 8, 22},
        {"data_v54", 0, 8192, 3, 22},
        {"data_v53", 0, 0, 5, 10},  // no position: body length minus type and result
        {"data_refused", 7, 0, 0, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reference);
        const Bytes& b = reference(row.reference);
        DK_P2P_CMD_HEADER head{};
        ASSERT_EQ(0, dk_p2p_parse_header(b.data(), static_cast<int32_t>(b.size()), &head));
        if (row.result == 0) {
            EXPECT_EQ(static_cast<int32_t>(row.head_length), dk_p2p_data_head_length(head.version));
        }
        for (size_t n = 0; n <= row.head_length; ++n) {
            Bytes prefix(b.begin(), b.begin() + static_cast<long>(n));
            DK_P2P_DATA d;
            const int result = dk_p2p_parse_data(prefix.data(), static_cast<int32_t>(n), &d);
            if (n < row.head_length) {
                EXPECT_EQ(DK_P2P_ERR_MALFORMED, result) << n;
                continue;
            }
            ASSERT_EQ(0, result);
            EXPECT_EQ(row.result, d.result);
            EXPECT_EQ(row.position, d.position);
            EXPECT_EQ(row.data_length, d.data_length);
        }
    }
    // The receiver frames the data by version: head up to the data, and the trailer after it.
    const int32_t framing[][3] = {{53, 10, 0}, {54, 22, 0}, {57, 22, 0}, {58, 22, 25}, {62, 22, 25}};
    for (const auto& f : framing) {
        EXPECT_EQ(f[1], dk_p2p_data_head_length(f[0])) << f[0];
        EXPECT_EQ(f[2], dk_p2p_data_trailer_length(f[0])) << f[0];
    }

    // An old sender's body too short for the result and one data byte is refused.
    Bytes b = reference("data_v53");
    put_int32(&b, 4, 1);
    DK_P2P_DATA d;
    EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_parse_data(b.data(), 10, &d));
}

TEST(PeerCommandParsers, CancelIsHeadOnly) {
    const Bytes& b = reference("cancel");
    DK_P2P_CANCEL c;
    ASSERT_EQ(0, dk_p2p_parse_cancel(b.data(), static_cast<int32_t>(b.size()), &c));
    EXPECT_EQ(DK_P2P_CMD_CANCEL, c.header.type);
    EXPECT_EQ(1, c.header.body_length);
    for (size_t n = 0; n < b.size(); ++n) {
        Bytes prefix(b.begin(), b.begin() + static_cast<long>(n));
        EXPECT_EQ(DK_P2P_ERR_MALFORMED, dk_p2p_parse_cancel(prefix.data(), static_cast<int32_t>(n), &c)) << n;
    }
}

TEST(PeerCommandParsers, BuiltHandshakeRoundTrips) {
    DK_P2P_HANDSHAKE sent = reference_handshake("round", 1);
    sent.connection_id = 0xFFFFFFFFu;
    sent.file_size = ~0ULL;
    const Bytes b =
        run_builder([&](uint8_t** o, int32_t* l, int32_t k) { return dk_p2p_build_handshake(o, l, k, &sent); }, 0);
    DK_P2P_HANDSHAKE got;
    ASSERT_EQ(0, dk_p2p_parse_handshake(b.data(), static_cast<int32_t>(b.size()), &got));
    EXPECT_EQ(sent.connection_id, got.connection_id);
    EXPECT_EQ(sent.file_size, got.file_size);
    EXPECT_STREQ(sent.address, got.address);
    EXPECT_EQ(sent.public_address, got.public_address);
    EXPECT_EQ(105, got.client_code);
    EXPECT_EQ(4, got.client_sub_code);
    ASSERT_EQ(5, got.trailer_length);
    EXPECT_EQ(0, std::memcmp("round", got.trailer, 5));
}

}  // namespace
