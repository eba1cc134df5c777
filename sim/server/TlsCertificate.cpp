/*
 * Builds an in-memory EC certificate that signs itself and returns it with its key as PEM text.
 * make() fills an X509 field by field, addExtension() attaches the extensions, and the signature
 * comes last because it covers everything before it. bioText() then copies the PEM out of two
 * memory BIOs. When a checked step fails, make() returns early with only error set.
 */
#include "sim/server/TlsCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace sim {

namespace {

std::string bioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The pointer refers to the BIO's own memory, so the text is copied out before the BIO is
    // freed.
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

bool addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    // X509_add_ext stores its own copy, so ext still has to be freed here; -1 appends it after the
    // extensions already present.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

}  // namespace

TlsCertificate TlsCertificate::make(const std::vector<std::string>& hostNames) {
    TlsCertificate out;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) {
        out.error = "cannot make a key";
        return out;
    }
    // X.509 counts versions from zero: 2 means v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(hostNames.empty() ? "localhost" : hostNames[0].c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Hosts a and b give "DNS:a,DNS:b"; with no hosts the extension is left out.
    std::string san;
    for (const auto& h : hostNames) san += (san.empty() ? "DNS:" : ",DNS:") + h;
    if ((!san.empty() && !addExtension(cert.get(), NID_subject_alt_name, san)) ||
        !addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        out.error = "cannot sign the certificate";
        return out;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free), keyBio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(certBio.get(), cert.get());
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    out.certificatePem = bioText(certBio.get());
    out.keyPem = bioText(keyBio.get());
    return out;
}

}  // namespace sim
