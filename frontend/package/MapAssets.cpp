/*
 * Works out which files a map needs and sorts them into those to pack, those the base game has and
 * those that are missing. FindMapAssets first totals the users of each texture, then hands
 * textures and entity keys to a Finder, which follows them through shaders, models and skins down
 * to files and looks these up in GameFiles. The Finder gathers everything in its maps until Result
 * empties them. The shader table must be filled beforehand, by LoadShaders, and
 * MissingAssetProblems turns the missing entries into warnings that point back at the map.
 */
#include "MapAssets.h"

#include "LoadedMap.h"
#include "ModelFiles.h"
#include "TextUtil.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace package {
namespace {

constexpr const char* kStage = "Check";

// Who refers to an asset: the count of brush planes and patches, the lowest map line (0 when
// unknown) and the places to show.
struct Users {
    int faces = 0;
    int line = 0;
    std::vector<mapview::Place> places;
};

// A dot counts only after the last slash: "textures/wall.tga" gives "textures/wall", but
// "models/v1.2/tree" is left whole.
std::string Stem(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return name.substr(0, dot);
    return name;
}

// Holds references to the file index and the shader table, so both must outlive it.
class Finder {
public:
    Finder(const GameFiles& files, const ShaderTable& shaders) : files_(files), shaders_(shaders) {}

    // Resolves a shader name once. The first call records which images the name led to; a later
    // call with the same key does no lookup and just adds its users to those images that turned
    // out missing. Without that, a model using a texture already seen on brushes would be left out
    // of the warning.
    void Shader(const std::string& name, const Users& users)
    {
        if (name.empty())
            return;
        const std::string key = ShaderKey(name);
        auto [seen, first] = shaderUsers_.try_emplace(key);
        if (!first) {
            // Images already looked up share the new users' faces.
            for (const std::string& image : seen->second)
                AddUsersToMissing(image, users);
            return;
        }
        // The script itself has to be packed along with the images, or the game would not know the
        // shader.
        if (const ShaderDefinition* shader = shaders_.Find(key)) {
            if (std::optional<GameFile> script = files_.Find(shader->script))
                Use(*script, "shader script of " + shader->name);
            for (const std::string& image : shader->images) {
                seen->second.push_back(image);
                Image(image, "image of shader " + shader->name, users);
            }
            return;
        }
        // A name without a shader is an image of that name.
        seen->second.push_back(name);
        Image(name, "texture", users);
    }

    // Tries the image extensions in turn, but reports a failure under the name as it was given.
    void Image(const std::string& name, const std::string& what, const Users& users)
    {
        if (std::optional<GameFile> found = files_.FindFirst(ImageCandidates(name)))
            Use(*found, what);
        else
            Missing(name, what, users);
    }

    // A file the map names as it is (models, sounds, skins, terrain images),
    // with the other names the game tries after it.
    std::optional<GameFile> Named(const std::vector<std::string>& names, const std::string& what, const Users& users)
    {
        // `names` must not be empty: its first element is the one reported when none is found.
        std::optional<GameFile> found = files_.FindFirst(names);
        if (found)
            Use(*found, what);
        else
            Missing(names.front(), what, users);
        return found;
    }

    // Packs the model, then reads it to reach the shaders it names, and does the same for its
    // skin. A model that is found but can't be read stays in the list of files and leaves a note,
    // since its shaders remain unknown.
    void Model(const std::string& name, const std::string& skin, const Users& users)
    {
        std::optional<GameFile> model = Named({name}, "model", users);
        if (!model)
            return;
        std::string bytes;
        std::string error;
        if (!files_.Read(*model, bytes, error)) {
            notes_.push_back(error);
            return;
        }
        const ModelShaders read = ReadModelShaders(model->name, bytes);
        if (!read.error.empty())
            notes_.push_back(model->Where() + ": " + read.error + "; its shaders are not known");
        for (const std::string& shader : read.shaders)
            Shader(shader, users);
        // A numbered skin, as the compiler takes it: MODEL_N.skin; a .skin
        // named outright must be there.
        std::optional<GameFile> skinFile;
        // Three cases: "models/a.skin" is looked up as given and reported if missing; "2" on
        // "models/tree.md3" looks for "models/tree_2.skin" and is passed over in silence if
        // absent; other text is ignored.
        if (text::EndsWithNoCase(skin, ".skin")) {
            skinFile = Named({skin}, "skin of " + name, users);
        } else if (!skin.empty() && skin.find_first_not_of("0123456789") == std::string::npos) {
            skinFile = files_.Find(Stem(name) + "_" + skin + ".skin");
            if (skinFile)
                Use(*skinFile, "skin of " + name);
        }
        if (skinFile && files_.Read(*skinFile, bytes, error)) {
            for (const std::string& shader : ReadSkinShaders(bytes))
                Shader(shader, users);
        } else if (skinFile) {
            // `error` was set by the failed Read in the first condition, which ran only because
            // there was a skin file.
            notes_.push_back(error);
        }
    }

    void Sound(const std::string& name, const Users& users)
    {
        // The game tries .ogg for a missing .wav and the other way round.
        std::vector<std::string> names{name};
        const std::string stem = Stem(name);
        // The name as written stays first, so it is preferred when both exist and is the one
        // reported when neither does. A name with another ending, or none, gets no substitute.
        if (text::EndsWithNoCase(name, ".wav"))
            names.push_back(stem + ".ogg");
        else if (text::EndsWithNoCase(name, ".ogg"))
            names.push_back(stem + ".wav");
        Named(names, "sound", users);
    }

    // Moves the gathered data out, so call it once, after the last lookup.
    MapAssets Result()
    {
        MapAssets assets;
        for (auto& [key, file] : used_)
            assets.files.push_back(std::move(file));
        std::sort(assets.files.begin(), assets.files.end(),
                  [](const UsedFile& a, const UsedFile& b) { return GamePathKey(a.name) < GamePathKey(b.name); });
        for (auto& [key, missing] : missing_)
            assets.missing.push_back(std::move(missing));
        std::sort(assets.missing.begin(), assets.missing.end(), [](const MissingAsset& a, const MissingAsset& b) {
            // Puts the assets seen on the most faces first, so one on 12 faces precedes one on 3.
            // Entity-only assets have 0 faces and come last, by name.
            return a.faces != b.faces ? a.faces > b.faces : GamePathKey(a.name) < GamePathKey(b.name);
        });
        assets.notes = std::move(notes_);
        assets.fromBaseGame = static_cast<int>(fromBase_.size());
        return assets;
    }

private:
    // Files a found file under exactly one heading: the base game's or the ones to pack. The first
    // caller's `use` text is kept when several things need the same file.
    void Use(const GameFile& file, const std::string& use)
    {
        const std::string key = GamePathKey(file.name);
        if (file.base) {
            fromBase_.insert(key);
            return;
        }
        // The second test also keeps the note below from being repeated for the same file.
        if (used_.count(key) || fromBase_.count(key))
            return;
        // The mod's own copy of a file the base game ships would replace
        // the player's own for every map: it stays out.
        if (files_.BaseShips(file.name)) {
            fromBase_.insert(key);
            notes_.push_back(file.Where() + " has the name of a file the base game ships; it is not packed, "
                                            "and the game will use its own (give yours another name)");
            return;
        }
        used_.emplace(key, UsedFile{file.name, file, use});
    }

    // Collects all users of one missing name in a single entry. The first spelling and the first
    // description stay; later calls add faces, places and perhaps a lower line.
    void Missing(const std::string& name, const std::string& what, const Users& users)
    {
        const std::string key = text::LowerCase(name);
        auto [it, added] = missing_.try_emplace(key);
        if (added) {
            it->second.name = name;
            it->second.what = what;
        }
        AddTo(it->second, users);
    }

    void AddUsersToMissing(const std::string& image, const Users& users)
    {
        // Must build the key just as Missing does, or the entry would not be found. An image that
        // exists has no entry, and nothing happens.
        const auto it = missing_.find(text::LowerCase(image));
        if (it != missing_.end())
            AddTo(it->second, users);
    }

    static void AddTo(MissingAsset& missing, const Users& users)
    {
        missing.faces += users.faces;
        if (missing.line == 0 || (users.line != 0 && users.line < missing.line))
            missing.line = users.line;
        missing.places.insert(missing.places.end(), users.places.begin(), users.places.end());
    }

    const GameFiles& files_;
    const ShaderTable& shaders_;
    std::map<std::string, std::vector<std::string>> shaderUsers_; // shader key: the images it named
    std::map<std::string, UsedFile> used_;
    std::map<std::string, MissingAsset> missing_;
    std::set<std::string> fromBase_;
    std::vector<std::string> notes_;
};

mapview::Place EntityPlace(const mapview::MapEntity& entity)
{
    mapview::Place place;
    place.kind = mapview::PlaceKind::Entity;
    place.entity = entity.number;
    // Without an origin the place has no points and is identified by the entity number alone.
    if (std::optional<mapview::Vec3> origin = entity.Origin())
        place.points.push_back(*origin);
    return place;
}

// Splits at whitespace, and runs of blanks give no empty words, so an empty value yields an empty
// list.
std::vector<std::string> Words(const std::string& value)
{
    std::istringstream in(value);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace

// Goes through the scripts in name order. Where the mod and the base game both have a script of
// one name, Find picks the mod's, so the other copy's text never enters the table. A script that
// can't be read is noted and the rest still load.
ShaderTable LoadShaders(const GameFiles& files, std::vector<std::string>& notes)
{
    ShaderTable table;
    for (const std::string& script : files.List("scripts", ".shader")) {
        std::optional<GameFile> file = files.Find(script);
        std::string bytes;
        std::string error;
        if (!file || !files.Read(*file, bytes, error)) {
            // `error` is still empty when Find gave nothing, as Read was not called then.
            notes.push_back(error.empty() ? script + ": can't be read" : error);
            continue;
        }
        table.Add(script, bytes);
    }
    return table;
}

// "a/wall" gives .tga, .jpg and .png in that order; "a/wall.jpg" gives a/wall.jpg, a/wall.tga and
// a/wall.png, the repeated .jpg being dropped.
std::vector<std::string> ImageCandidates(const std::string& name)
{
    std::vector<std::string> names;
    const std::string stem = Stem(name);
    if (stem != name)
        names.push_back(name);
    for (const char* extension : {".tga", ".jpg", ".png"}) {
        std::string candidate = stem + extension;
        if (std::find(names.begin(), names.end(), candidate) == names.end())
            names.push_back(std::move(candidate));
    }
    return names;
}

// Textures are resolved before entities, so an image that both need is described as the texture's
// when it is missing, and its face count is already there.
MapAssets FindMapAssets(const mapview::MapFile& map, const GameFiles& files, const ShaderTable& shaders)
{
    Finder finder(files, shaders);
    // The faces and patches of each texture.
    std::map<int, Users> textureUsers;
    // Stays -1 until the first worldspawn; a later one is not taken, so its "music" is ignored.
    int world = -1;
    for (const mapview::MapEntity& entity : map.entities) {
        const std::string className = entity.ClassName();
        if (world < 0 && className == "worldspawn")
            world = entity.number;
        for (const mapview::MapBrush& brush : entity.brushes) {
            // Faces are counted per plane but places per brush: with five planes of one texture
            // and one of another, the textures get 5 faces and 1 face, and one place each. The set
            // prevents five identical places.
            std::set<int> textures;
            for (const mapview::MapPlane& plane : brush.planes) {
                Users& users = textureUsers[plane.texture];
                ++users.faces;
                textures.insert(plane.texture);
            }
            for (int texture : textures) {
                Users& users = textureUsers[texture];
                users.places.push_back(mapview::Place::OfBrush(entity.number, brush.number));
                if (users.line == 0 || brush.line < users.line)
                    users.line = brush.line;
            }
        }
        for (const mapview::MapPatch& patch : entity.patches) {
            Users& users = textureUsers[patch.texture];
            ++users.faces;
            users.places.push_back(mapview::Place::OfBrush(entity.number, patch.number));
            if (users.line == 0 || patch.line < users.line)
                users.line = patch.line;
        }
    }
    for (const auto& [texture, users] : textureUsers) {
        const std::string& name = map.Texture(texture);
        if (name.empty())
            continue;
        finder.Shader("textures/" + name, users);
    }
    for (const mapview::MapEntity& entity : map.entities) {
        const std::string className = entity.ClassName();
        Users users;
        users.line = entity.line;
        users.places.push_back(EntityPlace(entity));
        // An absent key and an empty value look the same to the checks below.
        auto value = [&](const char* key) {
            const std::string* found = entity.Value(key);
            return found ? *found : std::string();
        };
        if (className == "misc_model") {
            const std::string model = value("model");
            // "_skin" takes precedence over "skin" here, whereas model2 below reads "skin" alone.
            std::string skin = value("_skin");
            if (skin.empty())
                skin = value("skin");
            if (!model.empty())
                finder.Model(model, skin, users);
        }
        // Not tied to a class name: any entity with a "model2" key brings in that model.
        if (const std::string model2 = value("model2"); !model2.empty())
            finder.Model(model2, value("skin"), users);
        for (const mapview::KeyValue& pair : entity.pairs) {
            const std::string key = text::LowerCase(pair.key);
            // A prefix test, so "_remap", "_remap1" and the like all match. From
            // "*;textures/base/metal" the part after the first semicolon is looked up; a value
            // without one is skipped.
            if (key.rfind("_remap", 0) == 0) {
                const std::size_t semicolon = pair.value.find(';');
                if (semicolon != std::string::npos)
                    finder.Shader(pair.value.substr(semicolon + 1), users);
            } else if (key == "alphamap" || key == "_indexmap") {
                // Looked up under the exact name, without trying other image extensions.
                if (!pair.value.empty())
                    finder.Named({pair.value}, "terrain alpha image", users);
            }
        }
        if (className == "target_speaker") {
            const std::string noise = value("noise");
            // Names starting with '*' are not looked up, so they are never reported as missing.
            if (!noise.empty() && noise[0] != '*')
                finder.Sound(noise, users);
        }
        if (entity.number == world) {
            // The value may name several files, such as an intro and a loop, and each is looked up
            // as a sound.
            for (const std::string& music : Words(value("music")))
                finder.Sound(music, users);
        }
    }
    return finder.Result();
}

// Keeps the order of assets.missing, so the warnings also start with the most used asset.
std::vector<mapview::Problem> MissingAssetProblems(const MapAssets& assets, const std::string& mapFile)
{
    std::vector<mapview::Problem> problems;
    for (const MissingAsset& missing : assets.missing) {
        mapview::Problem problem;
        problem.stage = kStage;
        problem.severity = mapview::Severity::Warning;
        problem.text = "missing " + missing.what + " " + missing.name;
        // Three faces read "missing texture textures/base/wall (3 faces)"; an asset that only
        // entities name gets no count.
        if (missing.faces > 0)
            problem.text += " (" + std::to_string(missing.faces) + (missing.faces == 1 ? " face)" : " faces)");
        problem.file = mapFile;
        problem.line = missing.line;
        // The first place becomes the main one and the rest follow in morePlaces; the check also
        // keeps begin() + 1 valid.
        if (!missing.places.empty()) {
            problem.place = missing.places.front();
            problem.morePlaces.assign(missing.places.begin() + 1, missing.places.end());
        }
        problems.push_back(std::move(problem));
    }
    return problems;
}

} // namespace package
