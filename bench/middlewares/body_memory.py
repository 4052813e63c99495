#!/usr/bin/env python3
"""With Debug on, sends N concurrent 1 MB bodies to a route that holds each request for a second, and
prints the growth of the server's peak resident set per request against the body size (target about 2).
The floor is the same run against the server without the middlewares (the body held once by the route).
Usage: bench/middlewares/body_memory.py [bin-dir] [concurrent requests]"""
import os, socket, subprocess, sys, threading, time

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/dev/bin"
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 32
BODY = b'{"payload":"' + b"x" * (1024 * 1024 - 14) + b'"}'


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    raise KeyError(key)


def post(port, results, index):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(b"POST /hold HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nConnection: close\r\n"
                  b"Content-Length: %d\r\n\r\n" % len(BODY) + BODY)
        data = b""
        while chunk := s.recv(65536):
            data += chunk
        results[index] = data.split(b"\r\n", 1)[0]


def measure(mode):
    server = subprocess.Popen([f"{BIN}/bench_middlewares_server", "0", "4", mode, "debug"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    port = int(server.stderr.readline())
    post(port, [None], 0)  # warm-up: threads, allocator arenas
    time.sleep(0.5)
    with open(f"/proc/{server.pid}/clear_refs", "w") as f:
        f.write("5")  # resets the peak to the current resident set
    before = status(server.pid, "VmHWM")
    results = [None] * COUNT
    threads = [threading.Thread(target=post, args=(port, results, i)) for i in range(COUNT)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    peak = status(server.pid, "VmHWM")
    server.kill()
    server.wait()
    assert all(r == b"HTTP/1.1 200 OK" for r in results), results
    return (peak - before) / COUNT / len(BODY)


ratios = {mode: measure(mode) for mode in ("without", "with", "without", "with")}
print(f"{COUNT} concurrent 1 MB bodies, peak growth per request / body size:")
print(f"  without the middlewares (the route holds the body): {ratios['without']:.2f}")
print(f"  with the middlewares at Debug (body logged twice):  {ratios['with']:.2f}  (target about 2)")
