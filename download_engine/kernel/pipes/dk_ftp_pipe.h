// FTP data pipe (pipe type 203): downloads ranges of a task's file from one
// FTP server resource. It keeps a control connection, logs in (anonymously
// unless the URL names a user), walks to the file's directory, learns the
// file's size and whether the server resumes, and fetches ranges over passive
// data connections: PASV, REST to the range start, RETR, then it reads the
// stream piece by piece while the next range continues where the stream is.
// A refused directory or file name is tried again in the next path encoding.
// The data connection always goes to the control connection's peer address;
// the address of the 227 reply is kept as text only. No command line ever
// carries CR, LF or NUL from a URL or a reply. The control connection walks
// the phases of dk_ftp_state, one step per awaited reply; debug builds log every
// change. Kernel thread only; every step is a socket-proxy or timer completion.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/sources/dk_server_resource.h"
#include "platform/zs_speed.h"

enum dk_ftp_pipe_result {
    DK_FTP_ERR_BUFFER_FULL = 10241,     // reply or data buffer full, or no reply buffer
    DK_FTP_ERR_SLOT_TAKEN = 10242,      // create: the out slot is not empty
    DK_FTP_ERR_NOT_FTP_PIPE = 10243,
    DK_FTP_ERR_NO_OWNER = 10244,
    DK_FTP_ERR_NO_RESOURCE = 10245,     // no resource, or not an FTP resource
    DK_FTP_ERR_CLOSING = 10248,
    DK_FTP_ERR_BAD_STATE = 10249,       // unexpected state in a callback, or a range for a failed pipe
    DK_FTP_ERR_NOT_ALLOWED = 10250,     // open or close in a state that does not allow it
    DK_FTP_ERR_BAD_RANGE = 10251,       // empty range, no download range, no size, range beyond the size
    DK_FTP_ERR_NOTHING_LEFT = 10252,    // nothing to receive
    DK_FTP_ERR_WAIT_PENDING = 10253,    // a buffer wait is already pending
    DK_FTP_ERR_CWD_REFUSED = 10255,     // CWD refused, no encoding left
    DK_FTP_ERR_NO_RESUME = 10256,       // the server cannot resume and the range is not at 0
    DK_FTP_ERR_SERVER_CLOSED = 10258,   // the server closed a connection
    DK_FTP_ERR_TIMER = 10259,           // a timer in an unexpected situation
    DK_FTP_ERR_RETR_REFUSED = 10260,    // RETR refused, no encoding left
    DK_FTP_ERR_LOGIN = 10261,           // login refused
    DK_FTP_ERR_REST_BEYOND = 10262,     // REST start beyond the file size
    DK_FTP_ERR_NO_NAME = 10263,         // no file name
    DK_FTP_ERR_BAD_COMMAND = 10264,     // command code outside 1..12, or 502 to a command that must work
    DK_FTP_ERR_UNEXPECTED = 10265,      // unexpected reply
    DK_FTP_ERR_INCOMPLETE = 10266,      // internal: the reply is not complete, read more
    DK_FTP_ERR_SIZE_TEXT = 10267,       // SIZE reply not a number
    DK_FTP_ERR_BAD_PASV = 10268,        // bad 227 reply, or the data connection is already up
    DK_FTP_ERR_PASV_LONG = 10269,       // 227 reply parts too long
    DK_FTP_ERR_UNSAFE_TEXT = 10270,     // a command line would carry CR, LF or NUL
    DK_FTP_ERR_SIZE = 10271,            // unreadable or different size, or refused (resource given up)
    DK_FTP_ERR_NOT_AT_ZERO = 10273,     // a range not at 0 for a server that cannot resume
    DK_FTP_ERR_NO_REST = 10274,         // internal: REST not needed (start at byte 0)
    DK_FTP_ERR_SIZE_UNKNOWN = 10275,    // a caller's source told its size before the task knew one (tried again)
};

// Phases of the control connection. A phase named after a command waits for
// that command's reply (from the moment the command goes out); the reply is
// handled by the phase's own step.
enum dk_ftp_state {
    DK_FTP_FAILED = -1,
    DK_FTP_IDLE = 0,          // no control connection
    DK_FTP_CONNECTING,        // the control connection is being made
    DK_FTP_USER,
    DK_FTP_PASS,
    DK_FTP_FEAT,
    DK_FTP_READY,             // logged in, FEAT done, waiting for ranges
    DK_FTP_CWD,
    DK_FTP_TYPE,
    DK_FTP_MDTM,
    DK_FTP_SIZE,
    DK_FTP_WAIT_SIZE,         // the size waits until the owner takes it (size timer)
    DK_FTP_PASV,
    DK_FTP_REST,
    DK_FTP_DATA_CONNECT,      // the data connection is being made; RETR follows
    DK_FTP_RETR,
    DK_FTP_TRANSFER,          // data arriving; the control connection is quiet
    DK_FTP_WAIT_BUFFER,       // the transfer waits for a receive buffer (buffer timer)
    DK_FTP_ABOR,
    DK_FTP_QUIT,
    DK_FTP_NO_WORK,           // waiting for ranges, or the server said goodbye
    DK_FTP_CLOSED,            // closed by the owner; freed once nothing of it is pending
    DK_FTP_STATE_COUNT,
};

enum dk_ftp_data_state {
    DK_FTP_DATA_FAILED = -1,
    DK_FTP_DATA_NONE = 0,
    DK_FTP_DATA_CONNECTING = 2,
    DK_FTP_DATA_CONNECTED = 3,  // RETR not answered yet
    DK_FTP_DATA_RECEIVING = 5,
    DK_FTP_DATA_GAP = 6,        // the next range does not continue the stream
    DK_FTP_DATA_DONE = 8,       // no range left
    DK_FTP_DATA_CLOSING = 9,
};

enum dk_ftp_command {
    DK_FTP_CMD_USER = 1,
    DK_FTP_CMD_PASS = 2,
    DK_FTP_CMD_FEAT = 3,
    DK_FTP_CMD_CWD = 4,
    DK_FTP_CMD_TYPE = 5,
    DK_FTP_CMD_MDTM = 6,
    DK_FTP_CMD_SIZE = 7,
    DK_FTP_CMD_PASV = 8,
    DK_FTP_CMD_REST = 9,
    DK_FTP_CMD_RETR = 10,
    DK_FTP_CMD_ABOR = 11,
    DK_FTP_CMD_QUIT = 12,
};

#define DK_FTP_REPLY_CAPACITY 4098
#define DK_FTP_REPLY_READ 4096
#define DK_FTP_SIZE_RETRY_MS 1000
#define DK_FTP_RECEIVE_RANGES_KEY "ftp_data_pipe.receive_ranges_number"
#define DK_FTP_ANONYMOUS_PASSWORD_KEY "ftp_data_pipe.anonymous_password"
#define DK_FTP_ANONYMOUS_PASSWORD "guest@example.com"
#define DK_FTP_CONN_SLOTS 4

struct DK_FTP_PIPE;

// One TCP connection of the pipe; the user pointer of its socket operations.
struct DK_FTP_CONN {
    DK_FTP_PIPE* pipe;   // back pointer
    int32_t sock;        // proxy socket, -1 when none
    uint32_t pending;    // socket operations that will still call back
    uint32_t active;     // 1 while it is the pipe's control or data connection
};

struct DK_FTP_PIPE {
    DK_DATA_PIPE head;                // common pipe head, type 203
    DK_FTP_RESOURCE* resource;
    char* reply;                      // reply buffer (DK_FTP_REPLY_CAPACITY bytes)
    uint32_t reply_capacity;
    uint32_t reply_length;            // bytes in it
    uint32_t reply_code;              // last handled reply code
    char* reply_text;                 // owned copy of the text after the code, or null
    uint8_t* data_buffer;             // receive buffer from the owner
    uint32_t data_buffer_length;      // its capacity
    uint32_t data_filled;             // bytes in it
    uint32_t piece_wanted;            // bytes of the current piece
    uint32_t piece_start;             // its first unit
    uint32_t piece_units;             // its unit count
    uint64_t to_receive;              // bytes of the current piece chain
    uint64_t received;                // bytes of it received
    uint64_t chain_start;             // byte at which the chain starts
    int32_t data_state;               // dk_ftp_data_state; always use set_data_state() to change it
    char data_host[128];              // address named by the 227 reply (text only)
    uint16_t data_port;               // port named by the 227 reply
    int32_t ftp_state;                // dk_ftp_state; always use set_state() to change it
    uint64_t total_bytes;             // all bytes read from both connections
    int32_t last_error;
    uint32_t buffer_timer;            // timer message ids, 0 when none
    uint32_t size_timer;
    uint32_t timers_pending;          // timers that will still call back
    uint32_t ranges_given;            // the dispatcher gave a range not being fetched yet
    uint32_t logged_in;               // the control connection is up
    char* command;                    // command buffer and its capacity
    uint32_t command_capacity;
    zs_speed_calculator speed;        // fed with data bytes
    uint32_t receive_ranges_number;   // most data units of one piece
    uint32_t url_code;                // encoding candidate in use for a re-encoded name
    uint32_t reencode;                // use the next candidate at the next CWD or RETR
    uint64_t pending_size;            // size waiting to be set (size timer)
    uint32_t depth;                   // nesting of entry points (the pipe is freed at 0)
    DK_FTP_CONN* control;             // control connection slot, or null
    DK_FTP_CONN* data;                // data connection slot, or null
    DK_FTP_CONN conns[DK_FTP_CONN_SLOTS];
    DK_FTP_PIPE* closed_next;         // chain of closed pipes whose operations are still out
};

// Task-side calls of the pipe, installed by the kernel task (a null entry is
// skipped), so that the pipe does not pull the task code into its users.
struct DK_FTP_PIPE_TASK_OPS {
    int (*set_only_origin)(DK_TASK* task, int on);
    uint32_t (*read_block_size)();  // the speed limiter's receive block (0: 262,144)
};
void dk_ftp_pipe_set_task_ops(const DK_FTP_PIPE_TASK_OPS* ops);  // null: none

// Module start and stop: the FTP resource pool, a slab of 32 pipes, the
// pipe operations of type 203. The stop frees closed pipes still waiting for
// their cancelled operations: those never come back once the kernel stops.
int dk_ftp_module_init();
int dk_ftp_module_uninit();
uint32_t dk_ftp_pipe_closed_count();  // closed pipes still waiting for their operations

int dk_ftp_pipe_create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe);
int dk_ftp_pipe_open(DK_DATA_PIPE* pipe);
int dk_ftp_pipe_close(DK_DATA_PIPE* pipe);
int dk_ftp_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range);
int dk_ftp_pipe_update_speed(DK_DATA_PIPE* pipe);

// Steps.
int dk_ftp_pipe_send_command(DK_FTP_PIPE* pipe, uint32_t code);
int dk_ftp_pipe_handle_reply(DK_FTP_PIPE* pipe);
int dk_ftp_pipe_fail(DK_FTP_PIPE* pipe, int code);
// Name of a dk_ftp_state ("PASV"), "?" for a value that is none.
const char* dk_ftp_state_name(int32_t state);
// Delay before a buffer is asked for again at speed bytes per second.
uint32_t dk_ftp_pipe_buffer_retry_ms(uint32_t speed);
