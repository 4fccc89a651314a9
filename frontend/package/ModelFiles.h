#pragma once

#include <string>
#include <string_view>
#include <vector>

// The shaders a model names, read from the model's file.
namespace package {

struct ModelShaders {
    std::vector<std::string> shaders; // as named, each once, in file order
    std::string error;                // why the file could not be read; empty when it was
};

// MD3 (the surfaces' shader names), ASE (each material's *BITMAP, from its
// "textures/" or "models/" part on, as the compiler maps it), OBJ (the
// usemtl names). `name` gives the kind by its extension; other kinds give
// no shaders and no error.
ModelShaders ReadModelShaders(std::string_view name, std::string_view bytes);

// The shaders (or images) a .skin file gives its surfaces: "surface,shader"
// lines; tag_ lines and empty names are left out.
std::vector<std::string> ReadSkinShaders(std::string_view bytes);

} // namespace package
