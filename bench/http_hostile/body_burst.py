#!/usr/bin/env python3
"""128 clients at once each send a 30,000,000-byte body to a route that does not exist (or to <path>); prints
the server's resident memory before, its peak growth during the burst, and where it stands after 10 s idle.
Usage: body_burst.py <port> <server pid> [clients] [bytes] [path]"""
import socket, sys, threading, time

port, pid = int(sys.argv[1]), int(sys.argv[2])
clients = int(sys.argv[3]) if len(sys.argv) > 3 else 128
size = int(sys.argv[4]) if len(sys.argv) > 4 else 30_000_000
path = sys.argv[5] if len(sys.argv) > 5 else "/no-such-route"
chunk = b"x" * 65536


def kib(key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def send(statuses, index):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
            s.sendall(b"POST %s HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      b"Content-Length: %d\r\n\r\n" % (path.encode(), size))
            sent = 0
            while sent < size:
                sent += s.send(chunk[: min(len(chunk), size - sent)])
            answer = s.recv(64)
            statuses[index] = answer.split(b"\r\n", 1)[0].decode(errors="replace")
    except OSError as error:
        statuses[index] = f"closed ({error.__class__.__name__})"


time.sleep(1)
with open(f"/proc/{pid}/clear_refs", "w") as f:
    f.write("5")
before = kib("VmRSS")
statuses = [None] * clients
threads = [threading.Thread(target=send, args=(statuses, i)) for i in range(clients)]
start = time.monotonic()
for t in threads:
    t.start()
for t in threads:
    t.join()
elapsed = time.monotonic() - start
peak = kib("VmHWM")
time.sleep(10)
after = kib("VmRSS")
answers = {s: statuses.count(s) for s in set(statuses)}
print(f"{clients} x {size:,}-byte bodies to {path} in {elapsed:.1f} s: answers {answers}")
print(f"  RSS before {before / 1024:.1f} MB, peak growth {(peak - before) / 1024:.1f} MB (target < 64 MB), "
      f"after 10 s idle {(after - before) / 1024:+.1f} MB (target within 32 MB)")
