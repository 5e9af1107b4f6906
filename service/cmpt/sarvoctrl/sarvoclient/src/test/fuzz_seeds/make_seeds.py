#!/usr/bin/env python3
"""Writes the seeds of the projection client's fuzz targets in each target's input form: control channel frames
("cccc" command frames of 16 bytes, "dddd" data frames with a 12-byte head, both with big-endian ids), the same
frames in the cipher envelope ("[NN]", little-endian length, AES-256-CBC under the target's key and IV, by
openssl), discovery datagrams, terminal, web and access-server answers, JSON commands and dongle messages."""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = b"0123456789abcdefghijklmnopqrstuv"
IV = b"ABCDEFGHIJKLMNOP"


def write(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def command(ident, value, values=b""):
    return b"cccc" + struct.pack(">HH", ident, value) + values.ljust(8, b"\0")[:8]


def data_frame(ident, payload):
    return b"dddd" + struct.pack(">HHI", ident, 0, len(payload)) + payload


def envelope(frame):
    cipher = subprocess.run(["openssl", "enc", "-aes-256-cbc", "-K", KEY.hex(), "-iv", IV.hex()], input=frame,
                            capture_output=True, check=True).stdout
    return b"[01]" + struct.pack("<I", len(cipher)) + cipher


def main():
    caps = b'<?xml version="1.0"?><root><width>1920</width><height>1080</height><fps>30</fps></root>\0'
    frames = command(21001, 1, b"\x01\x02") + data_frame(21004, caps) + command(31000, 0)
    write("kelto_sarvo_client_ctrl_receive_fuzz", "frames", frames)
    write("kelto_sarvo_client_ctrl_receive_fuzz", "enveloped", envelope(frames[:16]) + envelope(frames[16:]))
    write("kelto_sarvo_client_share_payloads_fuzz", "start_share", b"\x00\x03" + caps)
    write("kelto_sarvo_client_share_payloads_fuzz", "upgrade", b"\x0b\x83" + b"1.2.3\0" + b"http://upgrade.example/p\0")
    write("kelto_sarvo_client_share_payloads_fuzz", "short", b"\x05\x01\x07")

    name = b"Room 5".ljust(64, b"\0")
    answer = struct.pack(">IH", 0x20, 21002) + b"\x00" * 7 + name + b"\x01"
    write("kelto_sarvo_client_discovery_fuzz", "answer", answer)
    write("kelto_sarvo_client_discovery_fuzz", "other_id", struct.pack(">IH", 0x20, 21001) + b"\x00" * 7 + name)

    write("kelto_sarvo_client_https_answer_fuzz", "auth",
          '{"header":{"auth":1,"serial":3},"body":{"result":0,"key":"0123456789abcdefghijklmnopqrstuv",'
          '"IV":"ABCDEFGHIJKLMNOP","sessionID":"s-1234"}}')
    write("kelto_sarvo_client_https_answer_fuzz", "general",
          '{"header":{"auth":0},"body":{"result":1,"errorID":602070004,"params":"{\\"sitename\\":\\"room\\"}"}}')
    write("kelto_sarvo_client_web_answers_fuzz", "session",
          'Set-Cookie: SESSIONID=abc123; Path=/\n{"result":0,"token":"t0k","errorCode":0,"volume":35,'
          '"mail":{"subject":"x","content":"a&b<c>"}}')
    write("kelto_sarvo_client_web_answers_fuzz", "error", '\n{"result":1,"errorCode":401}')
    write("kelto_sarvo_client_projection_code_fuzz", "whole",
          "IPAddress=192.0.2.9&tmpKey=c2VjcmV0LWtleQ==&resultCode=0&numRemainingAttempts=4&remainingLockTime=0")
    write("kelto_sarvo_client_projection_code_fuzz", "locked",
          "resultCode=602070004&numRemainingAttempts=0&remainingLockTime=300")
    write("kelto_sarvo_client_json_commands_fuzz", "search", '{"cmd":2,"sno":1,"param":{"timeout":1}}')
    write("kelto_sarvo_client_json_commands_fuzz", "connect",
          '{"cmd":3,"sno":2,"param":{"ip":"127.0.0.1","port":1,"code":"K7Q2","name":"room"}}')
    write("kelto_sarvo_client_json_commands_fuzz", "bad", '{"cmd":"x","param":[1,2,{"a":null}]}')

    # Dongle messages: a control byte, then up to 1,024 bytes (type, length, data).
    tcp = struct.pack("<HHI", 2001, 0, 12) + b"socket answer".ljust(1016, b"\0")
    https = struct.pack("<HHI", 2002, 0, 40) + b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok".ljust(1016, b"\0")
    write("kelto_sarvo_client_usb_tunnel_fuzz", "tcp_then_https", b"\x81" + tcp + b"\x20" + https)
    write("kelto_sarvo_client_usb_tunnel_fuzz", "raw_short", b"\x50" + struct.pack("<HHI", 2003, 1, 4) + b"abcd")

    frame = struct.pack(">HH", 0x5A5A, 320) + bytes(range(256)) + bytes(64)
    write("kelto_sarvo_client_audio_link_fuzz", "frames", bytes([100]) + frame + frame[:50])
    write("kelto_sarvo_client_audio_link_fuzz", "one", b"\x00" + frame)
    words = struct.pack("<25I", 1, 1920, 1080, 30, 2048, 1, 0, 96, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2000, 1,
                        25, 0, 1400)
    write("kelto_sarvo_client_codec_info_fuzz", "hd", words)
    write("kelto_sarvo_client_codec_info_fuzz", "zeros", bytes(100))


if __name__ == "__main__":
    main()
