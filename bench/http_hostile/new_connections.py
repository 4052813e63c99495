#!/usr/bin/env python3
"""Opens N fresh connections one after another to 127.0.0.1:<port>, sends one request on each and prints
the median, p99 and maximum time from connect() to the first byte of the answer (15 s at most each).
Usage: new_connections.py <port> [N]"""
import socket, statistics, sys, time

port = int(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
times = []
failures = 0
for _ in range(count):
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=15) as s:
            s.sendall(b"GET /floor HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            if not s.recv(1):
                failures += 1
                continue
    except OSError:
        failures += 1
        continue
    times.append((time.monotonic() - start) * 1000)
    time.sleep(0.02)
times.sort()
p99 = times[min(len(times) - 1, int(len(times) * 0.99))] if times else float("nan")
print(f"first answer median {statistics.median(times):.1f} ms, p99 {p99:.1f} ms, max {times[-1]:.1f} ms, "
      f"failures {failures}/{count} (target p99 < 100 ms)")
