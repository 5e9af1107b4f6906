#ifndef SARVOCLIENT_SARVO_TRUST_H
#define SARVOCLIENT_SARVO_TRUST_H
// Trust in the TLS peers of the client (terminals, the access server). Terminals carry self-signed certificates,
// so: with a CA file set, the TLS layer verifies against it; without one, each peer's certificate is pinned on
// first use (SHA-256 of the DER, kept in a file of the support folder) and a later certificate that differs is
// refused; an explicit setting turns both off for old installations. A terminal is one peer on every port it is
// reached on: its pin is keyed by its address alone. The access server is keyed by "access/host:port", the host
// being the name the user configured at whatever address it is reached (sarvo_yelt.cpp).
//
// The pin file holds one line per peer, "<key> <64 hex digits>\n"; a byte-order mark and CR LF line ends are read
// as the same lines. Hosts are compared in one spelling per address (a v4-mapped IPv6 address is its IPv4
// address), so another spelling of a pinned address meets its pin. Lines keyed "host:port" (the older form, one
// pin per port) are still read: a terminal without a pin of its own takes the first such line of its host. A file
// that does not parse, or a path that is no regular file of a pin file's size, is never used to grant trust and
// never rewritten.
#include <cstddef>
#include <cstdint>
#include <string>

class CHttpsClient;

// Results of a refused peer, reported as the connect's error: its certificate differs from the pinned one; the
// pin store cannot be written or locked (a full disk, a folder without write access, no support folder), so a
// first certificate cannot be kept; the pin store cannot be read or does not parse.
constexpr uint32_t SARVO_ERR_PEER_CERT = 30;
constexpr uint32_t SARVO_ERR_PIN_STORE_WRITE = 40;
constexpr uint32_t SARVO_ERR_PIN_STORE_READ = 41;

// The CA file to verify peers against; null or "" = none (pinning then).
void SarvoTrustSetCaFile(const char* path);
// The pin file; null or "" = the default, <support folder>/peer_pins in the XDG data folder.
void SarvoTrustSetPinFile(const char* path);
// true: no certificate check at all (compatibility).
void SarvoTrustSetCheckOff(bool off);
// The CA file ("" when none).
std::string SarvoTrustCaFile();
// The pin file in use ("" when no folder is known).
std::string SarvoTrustPinFile();
bool SarvoTrustCheckOff();
// Whether peers are pinned: no CA file and checking on.
bool SarvoTrustPinning();

// Who a TLS peer is.
enum class SarvoPeerKind : uint8_t { Terminal, AccessServer };

// The pin key of a URL "scheme://host[:port][/...]": a terminal's host in its canonical spelling ("10.0.0.5" also
// for "[::ffff:10.0.0.5]", "[fe80::1]" also for "[FE80:0::1]", a name in lower case), the access server's
// "access/host:port" (the port 443 when none). false when the URL has no host.
bool SarvoTrustPeerOfUrl(const char* url, SarvoPeerKind kind, std::string* peer);
// Checks the certificate fingerprint of peer (a key of SarvoTrustPeerOfUrl): 0 when pinning is off, the pin
// matches, or the peer had no pin (the fingerprint is then stored); SARVO_ERR_PEER_CERT when it differs;
// SARVO_ERR_PIN_STORE_READ when the pin file cannot be read or does not parse; SARVO_ERR_PIN_STORE_WRITE when a
// first pin cannot be written (the peer is refused then too: trust is never granted on a guess). Each refusal is
// logged with the file and what failed.
uint32_t SarvoTrustCheckPeer(const std::string& peer, const uint8_t sha256[32]);
// Makes client's session with the trust rule: verify against the CA file when one is set, else no verification
// by the TLS layer (the client pins the peer of that kind at connect, unless checking is off).
uint32_t SarvoTrustCreateSession(CHttpsClient* client, SarvoPeerKind kind);

#endif
