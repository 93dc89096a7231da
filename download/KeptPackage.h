// A game's package kept in the download folder after an install the folder refused (a full
// or read-only program folder), and the proof that lets a later download install it from
// the disk instead of fetching it again.
//
// The proof lies beside the package, "<file>.kept", written once the package is complete:
// the URL it was asked for and the URL that answered (after redirects), the validators of
// that answer (a strong ETag and/or Last-Modified), its length and the SHA-256 digest of the
// bytes written. Lines of "<name> <value>", each ended by "\n", after a first line naming
// the format:
//
//   kept-package 1
//   url http://host/down/Game.EXE
//   from http://host/down/Game.EXE
//   etag "5f2-1a2b"
//   last-modified Mon, 14 Dec 2026 20:00:00 GMT
//   length 123456
//   sha256 <64 lower-case hex digits>
//
// "etag" and "last-modified" may each be missing, not both. Anything else (an unknown or
// repeated name, a value out of its form, a control byte, a file longer than kMaxProofSize)
// is no proof.
//
// A package is installed from the disk only when its proof parses, both are the user's own
// files (writable by no one else), its bytes are the ones the proof describes, and the
// server, asked conditionally with the validators, answers 304 Not Modified from the same
// place. A server that sends no validators has its packages always fetched. The package and its proof are removed together, through their folder and
// never through a link: after the install, or when either is found stale.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "download/Descriptor.h"
#include "platform/brannic/Digest.h"

struct CKeptProof {
    std::string url;           // the URL asked for, as sent (percent-encoded)
    std::string from;          // the URL whose answer delivered the file
    std::string etag;          // a strong entity tag with its quotes, or ""
    std::string lastModified;  // the answer's Last-Modified as sent, or ""
    std::uint64_t length = 0;
    std::string sha256;        // 64 lower-case hex digits
};

constexpr std::size_t kMaxProofSize = 4096;

// The proof's path beside a target (native path).
std::string KeptProofPath(const std::string& target);

// A header's value as a strong entity tag ("..." of the bytes an ETag may hold, not W/),
// or "" when it is not one. A weak tag says that two files are alike, not that their bytes
// are the same: it is no proof of a package.
std::string StrongEntityTag(std::string_view value);
// A Last-Modified value that may be sent back (printable ASCII, at most 64 bytes), or "".
std::string SendableDate(std::string_view value);

// The header lines of a request that asks whether the server's file is still the proof's:
// If-None-Match with the tag, else If-Modified-Since with the date.
std::vector<std::string> ConditionalHeaders(const CKeptProof& proof);

// The proof's form of a SHA-256 digest of bytes given block by block (which begins again);
// "" when the digest failed.
std::string FinalDigestText(Brannic::CDigest& digest);

std::string FormatKeptProof(const CKeptProof& proof);
// False (with `why` filled) when the text is no proof.
bool ParseKeptProof(std::string_view text, CKeptProof* proof, std::string* why = nullptr);

enum class CKeptCheck {
    None,    // no proof lies beside the target (or the check was stopped)
    Stale,   // a proof that does not parse, a proof or target not the user's own, or a target
             // whose bytes are not the ones the proof describes
    Proven,  // the target is, byte for byte, the file of its proof
};
// The folder of `target` opened (O_PATH) as a place to name files in, with the target's
// own name in `leaf`: only a folder of the user's own, reached without following a link;
// -1 otherwise (errno set).
int OpenOwnFolderOf(const std::string& target, std::string* leaf);

// The package and its proof lie in the folder held by `folder` (the checked folder the
// download writes into, O_PATH as well), the package named `leaf` there; `target` is its
// path, only told in the log. Nothing is reached by a path.
//
// Reads the proof beside the package and checks the package's length and digest against
// it. `stop`, asked between blocks, ends a long check as None. A package Proven is left
// open in `package`: what an install reads then is the file whose bytes were checked.
CKeptCheck CheckKeptPackage(int folder, const std::string& leaf, const std::string& target, CKeptProof* proof,
                            CFd* package, const std::function<bool()>& stop = {});

// Writes the proof beside the package, replacing one there, atomically and with mode 0644
// (as the package's). 0 or the errno value.
int WriteKeptProof(int folder, const std::string& leaf, const CKeptProof& proof);

// Removes the package and its proof; a link of either name is removed itself, never
// followed.
void RemoveKeptPackage(int folder, const std::string& leaf, const std::string& target);
