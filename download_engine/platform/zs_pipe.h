// Notice pipes: a non-blocking pipe whose read end a poller watches; one
// byte "0" per notice.
#pragma once

// Both ends non-blocking and close-on-exec; ZS_ERR_BAD_ARGUMENT for a null out pointer.
int zs_create_pipe(int* out_write_fd, int* out_read_fd);
int zs_close_pipe(int write_fd, int read_fd);  // closes once when both are equal
int zs_notice_pipe_signal(int fd);   // writes "0"; 0 or the system error
int zs_notice_pipe_consume(int fd);  // reads one byte; always 0 (an empty pipe is normal)
int zs_notice_pipe_drain(int fd);    // reads every byte waiting; always 0
