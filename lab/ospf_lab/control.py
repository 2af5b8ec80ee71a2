"""Requests to a node daemon's control endpoint: one JSON object each way
over a ZeroMQ REQ socket. A request that gets no answer in time leaves the
socket unusable (REQ expects the reply first), so it is closed and the next
request opens a new one."""

import json

import zmq


class ControlError(Exception):
    pass


class Control:
    def __init__(self, endpoint, timeout_ms=2000, context=None):
        self.endpoint = endpoint
        self.timeout_ms = timeout_ms
        self.context = context or zmq.Context.instance()
        self.sock = None

    def _socket(self):
        if self.sock is None:
            s = self.context.socket(zmq.REQ)
            s.setsockopt(zmq.LINGER, 0)
            s.setsockopt(zmq.SNDTIMEO, self.timeout_ms)
            s.connect(self.endpoint)
            self.sock = s
        return self.sock

    def close(self):
        if self.sock is not None:
            self.sock.close(0)
            self.sock = None

    def request(self, doc, timeout_ms=None):
        """The reply to doc; raises ControlError when there is none in time
        or the node says the request failed."""
        reply = self.exchange(doc, timeout_ms)
        if not reply.get("ok"):
            raise ControlError(f"{self.endpoint}: {doc.get('op')}: {reply.get('error', 'failed')}")
        return reply

    def exchange(self, doc, timeout_ms=None):
        """The reply to doc as it came, failed or not; raises ControlError
        when there is none in time or it is not a JSON object."""
        wait = self.timeout_ms if timeout_ms is None else timeout_ms
        s = self._socket()
        try:
            s.send_string(json.dumps(doc))
            if not s.poll(wait, zmq.POLLIN):
                raise ControlError(f"{self.endpoint}: no answer to {doc.get('op')} within {wait} ms")
            reply = json.loads(s.recv())
        except (zmq.ZMQError, ValueError, ControlError) as e:
            self.close()
            raise ControlError(str(e)) from e
        if not isinstance(reply, dict):
            raise ControlError(f"{self.endpoint}: {doc.get('op')}: the reply is not an object")
        return reply

    def status(self):
        return self.request({"op": "status"})

    def mgmt(self, func):
        return self.request({"op": "mgmt", "func": func})

    def route(self, dest):
        """The first hops for dest as [(name, flag)], the round-robin choice first."""
        reply = self.request({"op": "route", "dest": dest})
        return [(r["name"], int(r["flag"])) for r in reply.get("routes", [])]

    def send(self, to, payload, app=""):
        """The node's answer: {"ok": true, "id", "via"}, or a message it
        dropped at once, {"ok": false, "dropped": REASON, ...}."""
        reply = self.exchange({"op": "send", "to": to, "app": app, "payload": payload})
        if not reply.get("ok") and "dropped" not in reply:
            raise ControlError(f"{self.endpoint}: send: {reply.get('error', 'failed')}")
        return reply

    def recv(self, timeout_ms=0, max_messages=1000):
        reply = self.request({"op": "recv", "timeout_ms": timeout_ms, "max": max_messages},
                             timeout_ms=self.timeout_ms + timeout_ms)
        return reply.get("messages", [])
