#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/ from the test fixtures,
and the dictionary of wire keys (fuzz/wire_keys.dict) from the keys the record readers ask for.

Run again after a fixture or a record changes; the seeds are small and kept in the repository so a
fuzz run starts from inputs the readers accept.
"""
import json
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURES = ROOT / "tests" / "fixtures"
CORPUS = ROOT / "fuzz" / "corpus"
ORDERS_CHANNEL = '{"channel":"OrdersChannel"}'


def load(path):
    return json.loads((FIXTURES / path).read_text(encoding="utf-8"))


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def single(document):
    """The first resource of a list document as a one-resource document."""
    out = {"data": document["data"][0]}
    if "included" in document:
        out["included"] = document["included"]
    return out


def orders():
    page = load("orders/order_page.json")
    write("order_page", "page.json", compact(page))
    write("order_page", "one.json", compact(single(page)))
    write("order_page", "cyclic.json", (FIXTURES / "orders/cyclic.json").read_bytes())
    return page


def categories():
    listed = load("menu/categories.json")
    write("menu_category", "list.json", compact(listed))
    write("menu_category", "one.json", compact(single(listed)))


def terminal():
    write("terminal", "terminal.json", compact(load("store/terminal.json")))


def frames(page):
    order = single(page)
    write("push_frame", "order.json", compact(
        {"identifier": ORDERS_CHANNEL, "message": {"body": order}}))
    write("push_frame", "welcome.json", compact({"type": "welcome"}))
    write("push_frame", "ping.json", compact({"type": "ping", "message": 1767225600}))
    write("push_frame", "confirm.json", compact(
        {"identifier": ORDERS_CHANNEL, "type": "confirm_subscription"}))
    write("push_frame", "disconnect.json", compact(
        {"type": "disconnect", "reason": "unauthorized", "reconnect": False}))


def ledger():
    record = {"scope": "T1", "job": "j1", "destination": "kitchen:4:0", "document": "Customer",
              "order": "1042", "payload": "cmVjZWlwdA==", "target": "127.0.0.1",
              "printerName": "Customer receipt", "status": "prepared", "attempts": 0,
              "updated": "2026-03-01T09:05:07.042Z"}
    sent = dict(record, job="j2", payload=None, status="dispatched", attempts=1)
    sending = dict(record, job="j3", status="sending", attempts=2, order=None)
    write("print_ledger", "prepared.json", compact({"version": 1, "records": [record]}))
    write("print_ledger", "mixed.json", compact({"version": 1, "records": [record, sent, sending]}))
    write("print_ledger", "empty.json", compact({"version": 1, "records": []}))


def ipp_attribute(tag, name, value):
    name, value = name.encode(), value.encode()
    return (bytes([tag]) + struct.pack(">H", len(name)) + name + struct.pack(">H", len(value))
            + value)


def ipp_answer(status, request_id=1, groups=b""):
    return bytes([2, 0]) + struct.pack(">HI", status, request_id) + groups + bytes([3])


def http_answer(piece, body, framing="length", status="200 OK"):
    """The fuzz input of the IPP target: the size of the pieces the answer arrives in, then the
    printer's HTTP answer carrying `body`."""
    head = "HTTP/1.1 %s\r\nContent-Type: application/ipp\r\n" % status
    if framing == "length":
        head += "Content-Length: %d\r\n\r\n" % len(body)
    elif framing == "chunked":
        head += "Transfer-Encoding: chunked\r\n\r\n"
        half = len(body) // 2
        body = b"".join(b"%x;ext=1\r\n%s\r\n" % (len(part), part)
                        for part in (body[:half], body[half:]) if part) + b"0\r\nX-Trailer: 1\r\n\r\n"
    else:
        head += "Connection: close\r\n\r\n"
    return bytes([piece - 1]) + head.encode() + body


def ipp():
    operation = (bytes([1]) + ipp_attribute(0x47, "attributes-charset", "utf-8")
                 + ipp_attribute(0x48, "attributes-natural-language", "en-us"))
    job = (bytes([2]) + ipp_attribute(0x45, "job-uri", "ipp://127.0.0.1:631/jobs/7")
           + bytes([0x21]) + struct.pack(">H", 6) + b"job-id" + struct.pack(">HI", 4, 7))
    write("ipp_answer", "accepted.bin", http_answer(256, ipp_answer(0)))
    write("ipp_answer", "accepted_attributes.bin",
          http_answer(7, ipp_answer(0, groups=operation + job), "chunked"))
    write("ipp_answer", "accepted_ignored.bin", http_answer(1, ipp_answer(1, groups=operation), "close"))
    write("ipp_answer", "rejected.bin", http_answer(64, ipp_answer(0x0400, groups=operation)))
    write("ipp_answer", "http_error.bin",
          http_answer(16, b"<html>busy</html>", "chunked", "503 Service Unavailable"))


# Every key a reader names: `in.text("name")`, `frame["identifier"]`, `o["status"]`, ...
KEY_PATTERN = re.compile(r'(?:\(|\[)"([a-z][a-zA-Z0-9_\[\]]*)"')
READERS = ["app/src/server/dto", "app/src/server/json", "app/src/server/order_feed.cpp",
           "app/src/peripheral/printing/print_delivery_record.cpp",
           "app/src/peripheral/printing/print_delivery_store.cpp"]


def dict_entry(text):
    """One dictionary line: the bytes of `text` in quotes, with quotes and backslashes escaped."""
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def dictionary():
    keys = set()
    for reader in READERS:
        path = ROOT / reader
        for source in ([path] if path.is_file() else sorted(path.rglob("*.cpp"))):
            keys.update(KEY_PATTERN.findall(source.read_text(encoding="utf-8")))
    lines = ["# Wire keys the readers ask for, and the tokens around them.",
             "# Written by fuzz/make_corpus.py; edit that script, not this file."]
    lines += ['"\\"%s\\":"' % key for key in sorted(keys)]
    lines += ['"{\\"data\\":"', '"\\"included\\":["', '"\\"relationships\\":{"',
              '"\\"attributes\\":{"', '"{\\"type\\":"', '"\\"id\\":"', '"null"', '"true"',
              '"false"', '"[]"', '"{}"', '"0.0"', '"-1"', '"1e309"', '"\\"2026-03-01T09:05:07Z\\""',
              dict_entry(json.dumps(ORDERS_CHANNEL))]
    (ROOT / "fuzz" / "wire_keys.dict").write_text("\n".join(lines) + "\n", encoding="utf-8")


def model_answers():
    write("model_answer", "narrow.bin", b"_TM-T88V\x00")
    write("model_answer", "wide.bin", b"_TM-m30II\x00")
    write("model_answer", "padded.bin", b"\x00\x01_ TM_T20 III \x00\x7f")


if __name__ == "__main__":
    frames(orders())
    categories()
    terminal()
    ledger()
    ipp()
    model_answers()
    dictionary()
