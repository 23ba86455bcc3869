#!/usr/bin/env python3
"""Runs a command on a new pseudo-terminal, so that a Windows program under
Wine has a real console; copies what the terminal showed to standard output
and exits with the command's exit status.

usage: pty_run.py [--interrupt-after BYTES] COMMAND [ARG...]

--interrupt-after types Ctrl-C once the terminal has shown BYTES bytes.
"""
import os
import pty
import select
import sys

CTRL_C = b"\x03"
QUIET_SECONDS = 120  # a run that shows nothing this long is taken as hung


def main(args):
    interrupt_after = None
    if args[:1] == ["--interrupt-after"]:
        interrupt_after = int(args[1])
        args = args[2:]
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(args[0], args)
    shown = bytearray()
    while True:
        ready, _, _ = select.select([terminal], [], [], QUIET_SECONDS)
        if not ready:
            os.kill(pid, 9)
            break
        try:
            data = os.read(terminal, 65536)
        except OSError:  # the terminal closed with the command's end
            break
        if not data:
            break
        shown += data
        if interrupt_after is not None and len(shown) >= interrupt_after:
            os.write(terminal, CTRL_C)
            interrupt_after = None
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    code = os.waitstatus_to_exitcode(status)
    return 128 - code if code < 0 else code  # a signal as a shell says it


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
