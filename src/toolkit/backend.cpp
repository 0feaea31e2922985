// Choosing and holding the backend.

#include "toolkit/backend.h"

#include "toolkit/backend/headless/headless_backend.h"
#include "toolkit/backend/sdl/sdl_backend.h"
#include "toolkit/context.h"

#include "core/halt.h"

#include <cstdlib>

using namespace core;

namespace toolkit {

Expected<std::unique_ptr<Backend>> CreateBackend(const std::string& name) {
    if (name == "headless") {
        auto backend = std::make_unique<HeadlessBackend>();
        if (const char* script = std::getenv("ONDIVAR_SCRIPT"); script && *script) {
            if (std::string error = backend->LoadScript(script); !error.empty()) return Unexpected(error);
        }
        return backend;
    }
    if (name == "sdl") return CreateSdlBackend();
    return Unexpected("moteur d'affichage inconnu : " + name);
}

Backend& CurrentBackend() {
    auto& current = toolkit::Ctx().backend;
    if (!current) {
        const char* env = std::getenv("ONDIVAR_BACKEND");
        const std::string name = env && *env ? env : "sdl";
        Expected<std::unique_ptr<Backend>> created = CreateBackend(name);
        if (!created) {
            // Leaving graphics in the exit procedure must not try to start a backend again.
            current = std::make_unique<HeadlessBackend>();
            if (name == "headless") AbortWithCode(-3, "Input script error: " + created.message());
            AbortWithCode(-2, "Graphics hardware not detected: " + created.message());
        }
        current = std::move(created).value();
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
