// Notice pipes: a non-blocking pipe whose read end a poller watches; one
// byte "0" per notice.
#pragma once

// Both ends non-blocking and close-on-exec; ZS_ERR_BAD_ARGUMENT for a null out pointer.
int zs_create_pipe(int* out_write_fd, int* out_read_fd);
int zs_close_pipe(int write_fd, int read_fd);  // closes once when both are equal
int zs_notice_pipe_signal(int fd);   // writes "0"; 0 or the system error
int zs_notice_pipe_consume(int fd);  // reads one byte; always 0 (an empty pipe is normal)
int zs_notice_pipe_drain(int fd);    // reads every byte waiting; always 0
// For a consumer whose look found its request queue empty: the wake-up left a
// byte (a stop notice, or one whose request was taken already), so one byte
// is dropped; but the byte dropped may belong to a request pushed since the
// look. Returns true when the queue must be looked at once more before
// sleeping (the first empty look), false on the second. *dropped starts false
// for each wake-up.
bool zs_notice_pipe_settle_empty(int fd, bool* dropped);
