// Choosing and holding the backend.

#include "toolkit/backend.h"

#include "toolkit/backend/headless/headless_backend.h"
#include "toolkit/backend/sdl/sdl_backend.h"
#include "toolkit/context.h"

#include "core/halt.h"

#include <cstdlib>

using namespace core;

namespace toolkit {

std::unique_ptr<Backend> CreateBackend(const std::string& name, std::string& error) {
    if (name == "headless") {
        auto backend = std::make_unique<HeadlessBackend>();
        if (const char* script = std::getenv("ONDIVAR_SCRIPT"); script && *script) {
            error = backend->LoadScript(script);
            if (!error.empty()) return nullptr;
        }
        return backend;
    }
    if (name == "sdl") return CreateSdlBackend(error);
    error = "moteur d'affichage inconnu : " + name;
    return nullptr;
}

Backend& CurrentBackend() {
    auto& current = toolkit::Ctx().backend;
    if (!current) {
        const char* env = std::getenv("ONDIVAR_BACKEND");
        const std::string name = env && *env ? env : "sdl";
        std::string error;
        current = CreateBackend(name, error);
        if (!current) {
            // Leaving graphics in the exit procedure must not try to start a backend again.
            current = std::make_unique<HeadlessBackend>();
            if (name == "headless") AbortWithCode(-3, "Input script error: " + error);
            AbortWithCode(-2, "Graphics hardware not detected: " + error);
        }
    }
    return *current;
}

void SetBackend(std::unique_ptr<Backend> backend) {
    toolkit::Ctx().backend = std::move(backend);
}
bool HasBackend() {
    return toolkit::Ctx().backend != nullptr;
}

} // namespace toolkit
