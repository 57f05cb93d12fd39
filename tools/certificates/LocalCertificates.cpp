/*
 * Makes EC P-256 keys, a self-signed CA and server certificates signed by it, and keeps them as
 * PEM files. A caller makes a key, then the authority, then a server certificate whose names come
 * from altNamesFor(). Both makers begin with startCertificate(), add their extensions and sign
 * last, since the signature covers what came before. Keys and certificates are returned as owners,
 * while raw pointer parameters are borrowed. check() turns a failed condition into
 * std::runtime_error.
 */
#include "LocalCertificates.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace local_certificates {

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error("certificates: " + what);
}

// value is in OpenSSL's configuration syntax. The certificate needs its public key, and the issuer
// its key id, before the values that refer to them ("hash", "keyid:always") can be worked out.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "bad extension " + value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Takes 16 random bytes less the top bit: a first byte of 0xf3 becomes 0x73. That leaves 127
// random bits, and the serial fits in 16 bytes without a leading zero.
void setRandomSerial(X509* certificate) {
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "no randomness");
    bytes[0] &= 0x7f; // positive
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(number != nullptr, "serial");
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
}

// Everything but the extensions that tell a CA from a server, and the signature.
Certificate startCertificate(const Subject& subject, EVP_PKEY* key, X509* issuer, long validDays) {
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // The field counts from zero, so 2 is version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    setRandomSerial(certificate.get());
    // Starts an hour back for clients whose clocks run a little behind. With validDays 1 the end
    // is 86400 seconds from now, 90000 after the start.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validDays * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(subject.organization.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(subject.commonName.c_str()), -1, -1, 0);
    // With no issuer the certificate is its own signer, so its subject has to be filled in before
    // it is copied as the issuer here.
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    return certificate;
}

void writeFile(const std::filesystem::path& path, bool secret, int (*write)(BIO*, const void*), const void* object) {
    auto temporary = path;
    temporary += ".tmp";
    std::error_code error;
    // A .tmp left by a failed write would make the O_EXCL below fail.
    std::filesystem::remove(temporary, error);
    {
        // Made with its final mode, so a key is never readable by others, not even for a moment.
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
        check(fd >= 0, "cannot write " + temporary.string());
        Bio bio(BIO_new_fd(fd, BIO_CLOSE));
        if (!bio)
            ::close(fd);
        check(bio != nullptr, "cannot write " + temporary.string());
        check(write(bio.get(), object) == 1, "cannot write " + temporary.string());
    }
    // The end of the block has closed the file. The rename puts the finished file in place in one
    // step, so a failed write leaves the old one as it was.
    std::filesystem::rename(temporary, path, error);
    check(!error, "cannot rename " + temporary.string() + ": " + error.message());
}

} // namespace

Key makeKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation failed");
    return key;
}

Certificate makeAuthority(const Subject& subject, EVP_PKEY* key, long validDays) {
    auto certificate = startCertificate(subject, key, nullptr, validDays);
    // pathlen:0 lets this CA sign server certificates but no further CA.
    addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    check(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "signing failed");
    return certificate;
}

Certificate makeServerCertificate(const Subject& subject, EVP_PKEY* key, X509* authority, EVP_PKEY* authorityKey,
                                  const std::string& altNames, long validDays) {
    check(authority != nullptr && authorityKey != nullptr, "a server certificate needs its CA");
    auto certificate = startCertificate(subject, key, authority, validDays);
    // Taken from the authority's subject key identifier; "always" makes it an error if there is
    // none.
    addExtension(certificate.get(), authority, NID_authority_key_identifier, "keyid:always");
    addExtension(certificate.get(), authority, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), authority, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), authority, NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), authority, NID_subject_alt_name, altNames);
    // Signed with the CA's key, while key is the one the certificate vouches for; authorityKey has
    // to match authority or clients reject the chain.
    check(X509_sign(certificate.get(), authorityKey, EVP_sha256()) > 0, "signing failed");
    return certificate;
}

// For localhost and ::1 the result is DNS:localhost,IP:::1. Clients match an address against IP
// entries, so it cannot go in as DNS.
std::string altNamesFor(const std::vector<std::string>& hostNames) {
    std::string names;
    for (const auto& host : hostNames) {
        // The names go into an OpenSSL configuration text: no separators inside one.
        check(!host.empty() && host.find_first_of(",\n\r") == std::string::npos, "bad host name " + host);
        unsigned char address[16];
        bool ip = inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
        if (!names.empty())
            names += ",";
        names += (ip ? "IP:" : "DNS:") + host;
    }
    return names;
}

void writeCertificate(const std::filesystem::path& path, X509* certificate) {
    writeFile(
        path, false,
        [](BIO* bio, const void* object) {
            return PEM_write_bio_X509(bio, static_cast<X509*>(const_cast<void*>(object)));
        },
        certificate);
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    writeFile(
        path, true,
        [](BIO* bio, const void* object) {
            // No cipher is given, so the key lies in the file unencrypted and the 0600 mode is
            // what guards it.
            return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(const_cast<void*>(object)), nullptr, nullptr, 0,
                                            nullptr, nullptr);
        },
        key);
}

Certificate readCertificate(const std::filesystem::path& path) {
    Bio bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "cannot read " + path.string());
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, path.string() + " is not a PEM certificate");
    return certificate;
}

Key readKey(const std::filesystem::path& path) {
    Bio bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "cannot read " + path.string());
    // For an encrypted key OpenSSL would ask for a passphrase on the terminal; those from
    // writeKey() need none.
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, path.string() + " is not a PEM key");
    return key;
}

} // namespace local_certificates
