#pragma once
#include <string>
#include <vector>

namespace sim {

// A self-signed certificate and its key, made at start for the simulated https hosts. Its
// PEM is the certificate authority a client must be handed explicitly to trust it.
class TlsCertificate {
public:
    // Empty on failure (error() says why).
    static TlsCertificate make(const std::vector<std::string>& hostNames);

    bool valid() const { return !certificatePem.empty(); }
    std::string certificatePem;
    std::string keyPem;
    std::string error;
};

}  // namespace sim
