// Result codes of the platform layer and their names. Every engine function
// returns an int: 0 for success, a result code, or a system error number
// passed on as is. Each module lists its codes in an `enum <module>_result`
// of its header, every number once in the whole engine; the build turns those
// enums into name tables (scripts/gen_result_names.py), so that
// zs_result_text() spells any code in a log line. The platform's own table is
// built in; each upper layer registers its table when it starts.
#pragma once

enum zs_result {
    ZS_OK = 0,
    ZS_ERR_CALLEE = -1,            // a callee reported 0x0FFFFFFF; DNS cache miss; no urgent-log path
    ZS_ERR_WOULD_BLOCK = -2,       // would block, or connect in progress (never leaves the reactor)
    ZS_ERR_NO_MEMORY = 1025,       // system allocation or mapping failed, or the arena does not fit its classes
    ZS_ERR_OUT_OF_RANGE = 1026,    // a posted-call record outside its pool, a path buffer too small
    ZS_ERR_CLASS_TOO_SMALL = 1027, // an arena class whose items fill less than one 4,096-byte page
    ZS_ERR_TOO_FEW_PAGES = 1028,   // an arena of fewer than 2 pages
    ZS_ERR_NO_CALLBACK_CRITICAL = 1029, // an operation message without callback reached delivery
    ZS_ERR_QUEUE_FULL = 1124,      // a push that may not allocate a node
    ZS_ERR_BOARD_BUSY = 1174,      // shared board busy: a reader holds it
    ZS_ERR_ALREADY_PRESENT = 1274, // ordered set or map insert of an existing item
    ZS_ERR_NOT_PRESENT = 1324,     // ordered set or map erase of an absent item
    ZS_ERR_END_MARKER = 1374,      // the list head or tree sentinel given where an item was expected
    ZS_ERR_CODEC_SHORT = 1424,     // byte codec: fewer bytes remain than the field needs
    ZS_ERR_BAD_ARGUMENT = 1624,    // null pointer, zero length
    ZS_ERR_NO_MAC = 1724,          // no MAC address found
    ZS_ERR_NETWORK_NOT_ACTIVATED = 1726, // the network access point is not activated
    ZS_ERR_WAP_GATEWAY = 1728,     // a WAP gateway keeps answering with its own pages: the network needs a restart
    ZS_ERR_SOCKET_FD_ZERO = 1734,  // the system gave descriptor 0 for a new socket twice
    ZS_ERR_NOT_IPV4 = 1924,        // text is not an IPv4 address
    ZS_ERR_NO_PEER_ID = 1925,      // peer id not available
    ZS_ERR_OP_NOT_ALLOWED = 2049,  // operation code not allowed for the device type, or without table entry
    ZS_ERR_NO_CALLBACK = 2050,     // no callback or no function given
    ZS_ERR_NOT_SUPPORTED = 2058,   // not supported for this device type or message state
    ZS_ERR_BAD_MSG_STATE = 2148,   // operation message in the wrong state for the request
    ZS_ERR_REACTOR_NO_PENDING = 2150, // readiness for a socket with no pending operation on that side (fatal)
    ZS_ERR_REACTOR_IDLE_MSG = 2151,   // an idle message arrived as a request (fatal)
    ZS_ERR_REACTOR_NOT_SOCKET = 2152, // a request whose operation code is no socket operation (fatal)
    ZS_ERR_PEER_CLOSED = 2249,     // the peer closed the connection (a receive returned 0 bytes)
    ZS_ERR_END_OF_FILE = 2298,     // a read returned 0 bytes before the requested length
    ZS_ERR_POLLER_FULL = 2349,
    ZS_ERR_POLLER_NOT_REGISTERED = 2350,
    ZS_ERR_POLLER_NO_READY = 2351,
    ZS_ERR_TIMER_BAD_SLOT = 2548,
    ZS_ERR_RESOLVE_FAILED = 2750,  // host name resolution failed
    ZS_ERR_FILE_FD_ZERO = 3081,    // the system gave descriptor 0 for an opened file twice
    ZS_ERR_NO_PARENT_DIR = 3082,   // a path without "/" where a parent directory was needed
    ZS_ERR_FILE_TOO_LARGE = 3172,  // an existing file is more than 2 MB larger than the size it is opened for
    ZS_ERR_NO_SPACE = 3173,        // free space is below what the file still needs plus 100 MB
    ZS_ERR_ALREADY_RUNNING = 3672, // already running or already initialised
};

// One code and its name.
struct zs_result_name {
    int code;          // the number
    const char* name;  // its enum name, e.g. "ZS_ERR_BAD_ARGUMENT"
};

// A layer's names, as the build generates them.
struct zs_result_names {
    const zs_result_name* names;  // ascending by code
    int count;                    // entries in names
};

enum {
    ZS_RESULT_NAME_TABLES = 8,  // tables that can be registered besides the platform's
};

// The code's name; "unknown" for a number no registered table names. Any
// thread; never null.
const char* zs_result_text(int code);
// Adds an upper layer's table; registering the same table again changes
// nothing. ZS_ERR_BAD_ARGUMENT for null, ZS_ERR_OUT_OF_RANGE when
// ZS_RESULT_NAME_TABLES are registered already.
int zs_result_register_names(const zs_result_names* table);

// A callee result of 0x0FFFFFFF is passed on as -1; every other result unchanged.
static inline int zs_pass_result(int result) { return result == 0x0FFFFFFF ? -1 : result; }
