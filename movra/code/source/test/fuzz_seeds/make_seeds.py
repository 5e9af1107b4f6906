#!/usr/bin/env python3
"""Writes the seeds of the PKI library's fuzz targets with openssl: a small CA with an end-entity certificate, a
CRL, requests, PKCS#7, #8 and #12 objects, OCSP and CMP messages, and the pieces the targets read (names, keys,
extension lists, bundles), each in the input form of its target (a leading control byte where it has one)."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args, data=None):
    return subprocess.run(list(args), input=data, check=True, capture_output=True).stdout


def der_items(data):
    """The (tag, header length, full length) of each DER value at the top of data."""
    at, items = 0, []
    while at < len(data):
        tag, length = data[at], data[at + 1]
        head = 2
        if length & 0x80:
            count = length & 0x7F
            length = int.from_bytes(data[at + 2:at + 2 + count], "big")
            head += count
        items.append((at, head, head + length))
        at += head + length
    return items


def children(data):
    """The DER values inside the constructed value data."""
    _, head, _ = der_items(data)[0]
    inner = data[head:der_items(data)[0][2]]
    return [inner[a:a + n] for a, _, n in der_items(inner)]


def der(tag, body):
    n = len(body)
    if n < 128:
        return bytes([tag, n]) + body
    size = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(size)]) + size + body


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


CONFIG = """
[ca]
default_ca = fuzz
[fuzz]
database = {w}/index.txt
crlnumber = {w}/crlnumber
default_md = sha256
default_crl_days = 30
[ca_ext]
basicConstraints = critical, CA:true, pathlen:1
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
certificatePolicies = 2.5.29.32.0
[ee_ext]
basicConstraints = CA:false
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth
subjectAltName = DNS:room.example, IP:10.0.0.5, email:ops@example.com
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://ca.example/crl.der
authorityInfoAccess = OCSP;URI:http://ca.example/ocsp
[req]
distinguished_name = dn
[dn]
"""


def main():
    w = tempfile.mkdtemp()
    f = lambda name: os.path.join(w, name)
    with open(f("openssl.cnf"), "w") as c:
        c.write(CONFIG.format(w=w))
    open(f("index.txt"), "w").close()
    with open(f("crlnumber"), "w") as c:
        c.write("01\n")
    env_cnf = ["-config", f("openssl.cnf")]
    run("openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", f("ca.key"))
    run("openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", f("ee.key"))
    run("openssl", "req", "-new", "-x509", "-key", f("ca.key"), "-subj", "/C=CN/O=Velkaro/CN=Fuzz CA", "-days", "3650",
        *env_cnf, "-extensions", "ca_ext", "-out", f("ca.pem"))
    run("openssl", "req", "-new", "-key", f("ee.key"), "-subj", "/C=CN/O=Velkaro/OU=Rooms/CN=room.example", *env_cnf,
        "-out", f("ee.csr"))
    run("openssl", "x509", "-req", "-in", f("ee.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-set_serial", "4660",
        "-days", "365", "-extfile", f("openssl.cnf"), "-extensions", "ee_ext", "-out", f("ee.pem"))
    # The index lists the end entity as revoked, for the CRL and the OCSP responder.
    run("openssl", "ca", *env_cnf, "-keyfile", f("ca.key"), "-cert", f("ca.pem"), "-revoke", f("ee.pem"),
        "-crl_reason", "keyCompromise")
    run("openssl", "ca", *env_cnf, "-keyfile", f("ca.key"), "-cert", f("ca.pem"), "-gencrl", "-out", f("crl.pem"))
    ca = run("openssl", "x509", "-in", f("ca.pem"), "-outform", "DER")
    ee = run("openssl", "x509", "-in", f("ee.pem"), "-outform", "DER")
    ca_pem, ee_pem = open(f("ca.pem"), "rb").read(), open(f("ee.pem"), "rb").read()
    crl = run("openssl", "crl", "-in", f("crl.pem"), "-outform", "DER")
    csr = run("openssl", "req", "-in", f("ee.csr"), "-outform", "DER")
    ee_key = run("openssl", "pkey", "-in", f("ee.key"), "-outform", "DER")
    ec_key = run("openssl", "ec", "-in", f("ee.key"), "-outform", "DER")
    spki = run("openssl", "pkey", "-in", f("ee.key"), "-pubout", "-outform", "DER")
    run("openssl", "genrsa", "-out", f("rsa.key"), "1024")
    rsa_key = run("openssl", "rsa", "-in", f("rsa.key"), "-traditional", "-outform", "DER")
    p8 = run("openssl", "pkcs8", "-topk8", "-nocrypt", "-in", f("ee.key"), "-outform", "DER")
    p8_pbes2 = run("openssl", "pkcs8", "-topk8", "-in", f("ee.key"), "-passout", "pass:fuzz", "-v2", "aes-128-cbc",
                   "-outform", "DER")
    p8_pbes1 = run("openssl", "pkcs8", "-topk8", "-in", f("ee.key"), "-passout", "pass:fuzz", "-v1",
                   "PBE-SHA1-3DES", "-outform", "DER")
    p12 = run("openssl", "pkcs12", "-export", "-in", f("ee.pem"), "-inkey", f("ee.key"), "-certfile", f("ca.pem"),
              "-passout", "pass:fuzz", "-certpbe", "PBE-SHA1-3DES", "-keypbe", "PBE-SHA1-3DES", "-macalg", "sha1")
    p7_certs = run("openssl", "crl2pkcs7", "-in", f("crl.pem"), "-certfile", f("ca.pem"), "-outform", "DER")
    p7_signed = run("openssl", "cms", "-sign", "-in", f("ee.csr"), "-signer", f("ee.pem"), "-inkey", f("ee.key"),
                    "-outform", "DER", "-nodetach", "-binary")
    key_pem = run("openssl", "ec", "-in", f("ee.key"), "-aes-128-cbc", "-passout", "pass:fuzz")
    # OCSP: a request with a nonce for the end entity and the CA's answer to it.
    run("openssl", "ocsp", "-issuer", f("ca.pem"), "-cert", f("ee.pem"), "-nonce", "-reqout", f("req.der"))
    run("openssl", "ocsp", "-index", f("index.txt"), "-rsigner", f("ca.pem"), "-rkey", f("ca.key"), "-CA", f("ca.pem"),
        "-reqin", f("req.der"), "-respout", f("resp.der"), "-ndays", "1")
    ocsp_req, ocsp_resp = open(f("req.der"), "rb").read(), open(f("resp.der"), "rb").read()
    signed_req = f("sreq.der")
    run("openssl", "ocsp", "-issuer", f("ca.pem"), "-cert", f("ee.pem"), "-signer", f("ee.pem"), "-signkey",
        f("ee.key"), "-reqout", signed_req)
    # CMP: an initialisation request protected by a shared secret and the mock server's answer.
    cmp_req, cmp_rsp = f("ir.der"), f("ip.der")
    run("openssl", "cmp", "-cmd", "ir", "-use_mock_srv", "-srv_secret", "pass:fuzz", "-secret", "pass:fuzz",
        "-ref", "fuzz", "-newkey", f("ee.key"), "-subject", "/CN=room", "-rsp_cert", f("ee.pem"), "-srv_cert",
        f("ca.pem"), "-rsp_capubs", f("ca.pem"), "-reqout", cmp_req, "-rspout", cmp_rsp, "-certout", f("new.pem"),
        "-unprotected_errors", "-disable_confirm", "-ignore_keyusage", "-trusted", f("ca.pem"))
    ir, ip = open(cmp_req, "rb").read(), open(cmp_rsp, "rb").read()

    # Bundles: certificates as [0], CRLs as [1] in one SEQUENCE.
    bundle = der(0x30, bytes([0xA0]) + ee[1:] + bytes([0xA0]) + ca[1:] + bytes([0xA1]) + crl[1:])

    name = children(children(ee)[0])[5]  # tbsCertificate: version, serial, signature, issuer, validity, subject
    validity = children(children(ee)[0])[4]
    extensions = children(children(children(ee)[0])[-1])[0]  # [3] EXPLICIT Extensions
    write("tamsec_movra_der_decode_fuzz", "name", name)
    write("tamsec_movra_der_decode_fuzz", "validity", validity)
    write("tamsec_movra_der_decode_fuzz", "spki", spki)
    write("tamsec_movra_der_decode_fuzz", "ec_private_key", ec_key)
    write("tamsec_movra_der_decode_fuzz", "rsa_private_key", rsa_key)
    write("tamsec_movra_cert_decode_fuzz", "ca", ca)
    write("tamsec_movra_cert_decode_fuzz", "end_entity", ee)
    write("tamsec_movra_cert_decode_fuzz", "list", der(0x30, ee + ca))
    write("tamsec_movra_extn_decode_fuzz", "end_entity", extensions)
    write("tamsec_movra_extn_decode_fuzz", "ca", children(children(children(ca)[0])[-1])[0])
    write("tamsec_movra_pem_decode_fuzz", "certificates", ee_pem + ca_pem)
    write("tamsec_movra_pem_decode_fuzz", "encrypted_key", key_pem)
    write("tamsec_movra_pem_decode_fuzz", "request", open(f("ee.csr"), "rb").read())
    write("tamsec_movra_pkcs_decode_fuzz", "pkcs8", p8)
    write("tamsec_movra_pkcs_decode_fuzz", "pkcs8_pbes2", p8_pbes2)
    write("tamsec_movra_pkcs_decode_fuzz", "pkcs8_pbes1", p8_pbes1)
    write("tamsec_movra_pkcs_decode_fuzz", "crl", crl)
    write("tamsec_movra_pkcs_decode_fuzz", "pkcs7", p7_certs)
    write("tamsec_movra_pkcs_decode_fuzz", "pkcs12", p12)
    write("tamsec_movra_request_decode_fuzz", "request", csr)
    write("tamsec_movra_request_decode_fuzz", "bundle", bundle)
    write("tamsec_movra_cert_bundle_fuzz", "bundle", b"\x00" + bundle)
    write("tamsec_movra_cert_bundle_fuzz", "pem_repeated", b"\x01" + ee_pem + ca_pem + ee_pem)
    write("tamsec_movra_cert_bundle_fuzz", "der", b"\x02" + ca)
    write("tamsec_movra_cert_bundle_fuzz", "pfx", b"\x03" + p12)
    write("tamsec_movra_trust_store_fuzz", "pem_twice", b"\x03" + ca_pem + ee_pem)
    write("tamsec_movra_trust_store_fuzz", "der", b"\x00" + ca)
    write("tamsec_movra_verify_chain_fuzz", "chain", b"\x00" + ee + ca)
    write("tamsec_movra_verify_chain_fuzz", "chain_trusted_top_crl", b"\x43" + ee + ca)
    write("tamsec_movra_ocsp_fuzz", "request", ocsp_req)
    write("tamsec_movra_ocsp_fuzz", "signed_request", open(signed_req, "rb").read())
    write("tamsec_movra_ocsp_fuzz", "response", ocsp_resp)
    write("tamsec_movra_ocsp_fuzz", "request_and_response", len(ocsp_req).to_bytes(2, "big") + ocsp_req + ocsp_resp)
    write("tamsec_movra_cmp_fuzz", "ir", ir)
    write("tamsec_movra_cmp_fuzz", "ip", ip)
    write("tamsec_movra_crmf_fuzz", "messages", children(ir)[1][2:] if children(ir)[1][1] < 0x80 else
          children(children(ir)[1])[0])
    write("tamsec_movra_scep_msg_fuzz", "signed", p7_signed)
    write("tamsec_movra_scep_msg_fuzz", "certs_only", p7_certs)
    write("tamsec_movra_scep_http_fuzz", "caps", b"Content-Type:text/plain\n\nSHA-256\nPOSTPKIOperation\nAES")
    write("tamsec_movra_scep_http_fuzz", "ca_cert", b"Content-Type:application/x-x509-ca-cert\n\n" + ca)
    write("tamsec_movra_scep_http_fuzz", "ra_certs", b"Content-Type:application/x-x509-ca-ra-cert\n\n" + p7_certs)
    write("tamsec_movra_scep_resp_fuzz", "caps", b"\x00SHA-256\nPOSTPKIOperation")
    write("tamsec_movra_scep_resp_fuzz", "ca_cert", b"\x21" + ca)
    write("tamsec_movra_scep_resp_fuzz", "ra_certs", b"\x01" + p7_certs)
    write("tamsec_movra_scep_resp_fuzz", "cert_rep", b"\x04" + p7_signed)


if __name__ == "__main__":
    sys.exit(main())
