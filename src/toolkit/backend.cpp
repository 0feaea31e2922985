// Choosing and holding the backend.

#include "toolkit/backend.h"

#include "toolkit/backend/headless/headless_backend.h"
#include "toolkit/backend/sdl/sdl_backend.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::unique_ptr<Backend> current;
}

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
    if (!current) {
        const char* env = std::getenv("ONDIVAR_BACKEND");
        const std::string name = env && *env ? env : "sdl";
        std::string error;
        current = CreateBackend(name, error);
        if (!current) {
            std::fprintf(stderr, "Ondivar : %s\n", error.c_str());
            if (name == "headless") std::exit(1); // a bad script: nothing sensible to run
            std::fprintf(stderr, "Ondivar : affichage en mémoire seulement (headless)\n");
            current = std::make_unique<HeadlessBackend>();
        }
    }
    return *current;
}

void SetBackend(std::unique_ptr<Backend> backend) { current = std::move(backend); }
bool HasBackend() { return current != nullptr; }
