/*
 * Keeps a local certificate authority in the state folder and issues a new server certificate from
 * it at each call. prepareCertificates restricts the folder first, then loads or creates the CA
 * pair, and last makes and signs the server pair. The CA is reused between calls, so a client that
 * trusts ca.pem also accepts server certificates issued later. Failed checks throw, and the owning
 * pointers then free the OpenSSL objects made so far.
 */
#include "DemoPki.h"

#include "platform/Files.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace demo {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Cert = std::unique_ptr<X509, X509Deleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

// Throws on failure, so callers need no error paths of their own; a message ends up in front of
// whoever starts the service.
void check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error("certificates: " + what);
}

Pkey makeKey() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation failed");
    return key;
}

// The context carries both certificates because "hash" is computed from the subject's key and
// "keyid" is copied from the issuer. For the self-signed CA both are the same certificate.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "bad extension " + value);
    // X509_add_ext stores a copy, at the end for -1, so the extension made here still has to be
    // freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

void setRandomSerial(X509* cert) {
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "no randomness");
    // With the top bit cleared (0xF3 becomes 0x73) the serial encodes in at most 16 bytes, with no
    // zero byte put in front.
    bytes[0] &= 0x7f; // positive
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(bn != nullptr, "serial");
    // Writes into the serial the certificate already owns, so only the big number is left to free.
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
}

// A self-signed CA when issuer is null, else a server certificate for altNames.
Cert makeCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                     const std::string& altNames, long validDays) {
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    setRandomSerial(cert.get());
    // Valid from an hour ago, so a client whose clock runs slightly behind does not reject a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Counted from now, not from the start above: 825 days are 71,280,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validDays * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Moravin Demo"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    // The CA signs itself, so its issuer name is its own subject, which must be filled in by this
    // point. The public key must be set too, since the key identifier below is its hash.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        // A path length of 0 lets this CA sign server certificates but no further CA beneath it.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Needs a subject key identifier in the issuer, which the CA branch's certificate has from
        // the line before the split.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // Signed last, because the signature covers all the fields and extensions above. X509_sign
    // returns the signature's length, hence the test for more than 0.
    check(X509_sign(cert.get(), issuer ? issuerKey : key, EVP_sha256()) > 0, "signing failed");
    return cert;
}

// Written to a temporary name and renamed; a key is owner-only from the moment its file is made.
void writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    // A non-null key selects what is written, and the certificate is then ignored; callers pass
    // exactly one of the two. The key is written without a passphrase.
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr, "out of memory");
    bool ok = key ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                  : PEM_write_bio_X509(bio.get(), cert) == 1;
    check(ok, "cannot encode " + path.string());
    char* data = nullptr;
    // The bytes still belong to the memory BIO, so the view passed on is good only while it lives.
    const long length = BIO_get_mem_data(bio.get(), &data);
    check(length >= 0 && data != nullptr, "cannot encode " + path.string());
    check(platform::writeFileAtomically(path, std::string_view(data, static_cast<size_t>(length)), key ? 0600 : 0644),
          "cannot write " + path.string());
}

Cert readCertificate(const std::filesystem::path& path) {
    Bio bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "cannot read " + path.string());
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, path.string() + " is not a PEM certificate");
    return cert;
}

Pkey readKey(const std::filesystem::path& path) {
    Bio bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "cannot read " + path.string());
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, path.string() + " is not a PEM key");
    return key;
}

std::string altNamesFor(const std::vector<std::string>& hostNames) {
    std::string names;
    for (const auto& host : hostNames) {
        // The names go into an OpenSSL configuration text: no separators inside one.
        check(!host.empty() && host.find_first_of(",\n\r") == std::string::npos, "bad host name " + host);
        unsigned char address[16];
        // Clients match an address against IP entries, not DNS ones, so literal addresses must be
        // told apart. The buffer fits the 16 bytes of IPv6; its content is not used.
        bool ip = inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
        if (!names.empty())
            names += ",";
        names += (ip ? "IP:" : "DNS:") + host;
    }
    return names;
}

} // namespace

DemoCertificates prepareCertificates(const std::filesystem::path& stateDir, const std::vector<std::string>& hostNames) {
    // The folder holds the CA key and the accounts' password hashes: the owner's only.
    std::error_code ec;
    // An existing folder is no error, and its permissions are then reset as well.
    std::filesystem::create_directories(stateDir, ec);
    if (!ec)
        std::filesystem::permissions(stateDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    check(!ec, "cannot prepare " + stateDir.string() + ": " + ec.message());

    DemoCertificates out;
    out.caFile = stateDir / "ca.pem";
    const auto caKeyFile = stateDir / "ca.key";
    Pkey caKey;
    Cert ca;
    const bool haveCa = std::filesystem::exists(out.caFile);
    const bool haveCaKey = std::filesystem::exists(caKeyFile);
    // Both or neither: going on with one half would overwrite it with a new CA, and clients that
    // trust the old ca.pem would refuse the server.
    check(haveCa == haveCaKey,
          "one of ca.pem and ca.key is missing in " + stateDir.string() + "; remove the other to make a new CA");
    if (haveCa) {
        ca = readCertificate(out.caFile);
        caKey = readKey(caKeyFile);
        // A key from another CA would sign certificates that fail to verify against ca.pem.
        check(X509_check_private_key(ca.get(), caKey.get()) == 1, "ca.key does not belong to ca.pem");
    } else {
        caKey = makeKey();
        ca = makeCertificate("Moravin Demo Local CA", caKey.get(), nullptr, nullptr, "", 3650);
        // If the second write fails, ca.key stands alone and the check above reports it at the
        // next call.
        writePem(caKeyFile, nullptr, caKey.get());
        writePem(out.caFile, ca.get(), nullptr);
    }

    // The server pair is made anew and replaces the files of the previous call, so host names may
    // change between calls without touching the CA.
    Pkey key = makeKey();
    Cert server = makeCertificate(hostNames.empty() ? "localhost" : hostNames.front(), key.get(), ca.get(), caKey.get(),
                                  altNamesFor(hostNames), 825);
    out.certificate = stateDir / "server.pem";
    out.key = stateDir / "server.key";
    writePem(out.key, nullptr, key.get());
    writePem(out.certificate, server.get(), nullptr);
    return out;
}

} // namespace demo
