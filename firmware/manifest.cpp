/*
 * Turns a manifest's text into checked entries, picks the entry for a model and compares a package
 * with its entry. ReadManifest checks the size, the JSON, the format and the package list in that
 * order, hands each array element to an EntryReader, and last compares the entries with one
 * another. The first problem ends the reading: it travels up as one sentence, and no partial
 * manifest comes back. FileProblem sorts a file into path or address by its scheme and returns the
 * middle of a sentence, which EntryReader completes. The later lookups lean on what the reading
 * established, such as digests in lower case.
 */
#include "firmware/manifest.h"

#include <algorithm>
#include <array>
#include <limits>

#include "firmware/json_reader.h"
#include "firmware/version_display.h"

namespace vantel::firmware {
namespace {

// SHA-256 gives 32 bytes, and each byte takes two digits.
constexpr size_t kSha256HexDigits = 64;
// Both schemes are written in lower case because they are compared with text that went through
// Lower.
constexpr std::string_view kHttps = "https";
constexpr std::string_view kHttp = "http";
// The hosts an http URL may name: this computer, where a maker tries a page before publishing.
constexpr std::array<std::string_view, 3> kLocalHosts = {"localhost", "127.0.0.1", "[::1]"};
constexpr size_t kBytesPerMiB = size_t{1024} * 1024;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Changes only the ASCII letters and does not depend on the locale, so the bytes of a UTF-8
// character pass through as they are and the length stays the same.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// ModelCodeNamed's result of 0 is taken to mean that the name is unknown.
bool IsKnownModelName(std::string_view name) {
    return ModelCodeNamed(name) != 0;
}

// True for empty text as well, so ReadDigest checks the length beside it.
bool IsLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, hence below 0x20, and a file name with an accent would be refused.
        return static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) == 0x7F;
    });
}

// The scheme before the first colon ("https", "c" for a drive letter), or "" when the text
// does not start with one.
std::string_view SchemeOf(std::string_view file) {
    const size_t colon = file.find(':');
    // A colon in first place leaves an empty scheme, and the test of scheme[0] below needs at
    // least one character.
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    const std::string_view scheme = file.substr(0, colon);
    const bool letterFirst =
        (scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z');
    const bool schemeCharacters = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    });
    return letterFirst && schemeCharacters ? scheme : std::string_view{};
}

// The host of a URL, without its port, lower-cased; "" when there is none.
std::string HostOf(std::string_view url) {
    std::string_view rest = url.substr(url.find("://") + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // An IPv6 host has colons of its own, so it ends at its bracket and not at the first colon:
    // "[::1]:8000" gives "[::1]", brackets kept as in kLocalHosts. Without a closing bracket, npos
    // + 1 wraps to 0 and the host comes out empty, which UrlProblem refuses.
    if (rest.starts_with('[')) {
        return Lower(rest.substr(0, rest.find(']') + 1));
    }
    return Lower(rest.substr(0, rest.find(':')));
}

// What is wrong with a URL of the page's, or "".
std::string UrlProblem(std::string_view file, std::string_view scheme) {
    if (file.substr(scheme.size(), 3) != "://") {
        return "is an address without \"//\" after its scheme";
    }
    // Browsers read a backslash in an http or https address as a slash, so the host found here
    // could differ from the host they contact.
    if (file.find('\\') != std::string_view::npos) {
        return "is an address with a backslash";
    }
    const std::string_view authority = file.substr(scheme.size() + 3);
    if (authority.substr(0, authority.find_first_of("/?#")).find('@') != std::string_view::npos) {
        return "is an address with a user name in it";
    }
    const std::string host = HostOf(file);
    if (host.empty()) {
        return "is an address without a host";
    }
    // An https address may name any host; the list of local hosts binds http alone.
    if (scheme == kHttp &&
        std::find(std::begin(kLocalHosts), std::end(kLocalHosts), host) == std::end(kLocalHosts)) {
        return "is an http address of another computer: only https is taken (http for localhost "
               "only)";
    }
    return {};
}

// What is wrong with a path relative to the manifest, or "".
std::string PathProblem(std::string_view file) {
    if (file.starts_with('/')) {
        return "is an absolute path, outside the manifest's folder";
    }
    if (file.find('\\') != std::string_view::npos) {
        return "holds a backslash: paths in a manifest use \"/\"";
    }
    if (file.find(':') != std::string_view::npos) {
        return "holds a colon, which names a drive or a stream outside the manifest's folder";
    }
    if (file.find_first_of("%?#") != std::string_view::npos) {
        return R"(holds "%", "?" or "#", which the page would read as part of an address)";
    }
    // Walks the parts between slashes and compares each whole part, so "a/../b" is refused and
    // "a..b" is not. The last part ends at the end of the text, which puts start one past the size
    // and stops the loop; a ".." in last place is therefore seen too.
    for (size_t start = 0; start <= file.size();) {
        const size_t end = std::min(file.find('/', start), file.size());
        if (file.substr(start, end - start) == "..") {
            return "leaves the manifest's folder (\"..\")";
        }
        start = end + 1;
    }
    if (file.ends_with('/')) {
        return "names a folder";
    }
    return {};
}

// Returns words that continue a sentence after the quoted file name, or "" when the file is
// acceptable. The empty case comes first because the later checks describe a name that has
// characters in it.
std::string FileProblem(std::string_view file) {
    if (file.empty()) {
        return "is empty";
    }
    if (HasControlCharacter(file)) {
        return "holds a control character";
    }
    const std::string_view schemeText = SchemeOf(file);
    // One letter before a colon is read as a Windows drive, as in "C:/k4.bin". Without this case
    // the message would speak of a "c:" address.
    if (schemeText.size() == 1) {
        return "starts with a drive letter, outside the manifest's folder";
    }
    if (schemeText.empty()) {
        return PathProblem(file);
    }
    const std::string scheme = Lower(schemeText);
    if (scheme != kHttps && scheme != kHttp) {
        return "is a " + Quoted(scheme + ":") +
               " address: only https is taken (http for localhost only)";
    }
    return UrlProblem(file, scheme);
}

// Reads one element of "packages". It keeps a reference to the JSON value, which has to outlive
// it; ReadManifest uses it within a single expression while the parsed text is still there. The
// number counts from 1 and serves only the messages.
class EntryReader {
  public:
    EntryReader(const JsonValue& object, size_t number) : object_(object), number_(number) {}

    // The entry, or false with the sentence in error.
    bool Read(ManifestEntry& entry, std::string& error) {
        if (object_.kind != JsonValue::Kind::Object) {
            error = Name() + " is not a JSON object.";
            return false;
        }
        if (!RequiredString("file", entry.file, error)) {
            return false;
        }
        if (const std::string problem = FileProblem(entry.file); !problem.empty()) {
            error = Name() + "'s \"file\" " + Quoted(entry.file) + " " + problem + ".";
            return false;
        }
        // The chain stops at the first reader that fails, so error holds the sentence of that one.
        // The entry may be partly filled by then, and the caller drops it.
        return ReadModels(entry, error) && ReadSize(entry, error) && ReadDigest(entry, error) &&
               OptionalString("ui", entry.ui, error) && OptionalString("dsp", entry.dsp, error) &&
               OptionalString("gps", entry.gps, error) &&
               OptionalString("db", entry.database, error);
    }

  private:
    std::string Name() const { return "Package " + std::to_string(number_) + " in the manifest"; }

    bool RequiredString(std::string_view key, std::string& out, std::string& error) const {
        const JsonValue* value = object_.Find(key);
        if (value == nullptr) {
            error = Name() + " has no " + Quoted(key) + ".";
            return false;
        }
        return StringValue(key, *value, out, error);
    }

    // A missing key leaves out untouched, which is "" for a fresh entry. A key that is present
    // must hold a string: even a JSON null is refused.
    bool OptionalString(std::string_view key, std::string& out, std::string& error) const {
        const JsonValue* value = object_.Find(key);
        return value == nullptr || StringValue(key, *value, out, error);
    }

    bool StringValue(std::string_view key, const JsonValue& value, std::string& out,
                     std::string& error) const {
        if (value.kind != JsonValue::Kind::String) {
            error = Name() + "'s " + Quoted(key) + " is not a string.";
            return false;
        }
        out = value.text;
        return true;
    }

    bool KnownModel(const std::string& model, std::string& error) const {
        if (!IsKnownModelName(model)) {
            error = Name() + " names the model " + Quoted(model) +
                    ", which is not a K Series model (K2, K4, K4 Velo, K9, K9 Velo).";
            return false;
        }
        return true;
    }

    // Takes exactly one of the two keys, so an accepted entry has either a model or a list with at
    // least one name, never both. ServedModels relies on this when it looks at the list alone.
    bool ReadModels(ManifestEntry& entry, std::string& error) const {
        const JsonValue* model = object_.Find("model");
        const JsonValue* models = object_.Find("models");
        if (model != nullptr && models != nullptr) {
            error = Name() + R"( has both "model" and "models".)";
            return false;
        }
        if (model == nullptr && models == nullptr) {
            error = Name() + R"( has neither "model" nor "models".)";
            return false;
        }
        if (model != nullptr) {
            return StringValue("model", *model, entry.model, error) &&
                   KnownModel(entry.model, error);
        }
        if (models->kind != JsonValue::Kind::Array || models->items.empty()) {
            error = Name() + "'s \"models\" is not a list of model names.";
            return false;
        }
        for (const JsonValue& item : models->items) {
            std::string name;
            if (!StringValue("models", item, name, error) || !KnownModel(name, error)) {
                return false;
            }
            // Repeats within one entry have to be caught here, since ModelServedTwice compares
            // different entries only.
            if (std::find(entry.models.begin(), entry.models.end(), name) != entry.models.end()) {
                error = Name() + " names the " + name + " twice.";
                return false;
            }
            entry.models.push_back(std::move(name));
        }
        return true;
    }

    bool ReadSize(ManifestEntry& entry, std::string& error) const {
        const JsonValue* size = object_.Find("size");
        if (size == nullptr) {
            error = Name() + " has no \"size\".";
            return false;
        }
        if (size->kind != JsonValue::Kind::Integer || size->integer < 0) {
            error = Name() + "'s \"size\" is not a number of bytes.";
            return false;
        }
        // The limit is widened to 64 bits for the comparison, so nothing is cut off: 4294967295
        // passes and 4294967296 is refused. After this check and the one for negative numbers, the
        // cast below keeps the value.
        if (size->integer > std::numeric_limits<uint32_t>::max()) {
            error = Name() + "'s \"size\" of " + std::to_string(size->integer) +
                    " bytes is past what a package can hold (its lengths are 32-bit).";
            return false;
        }
        entry.size = static_cast<uint32_t>(size->integer);
        return true;
    }

    bool ReadDigest(ManifestEntry& entry, std::string& error) const {
        if (!RequiredString("sha256", entry.sha256, error)) {
            return false;
        }
        // Insisting on lower case gives a digest a single spelling, which lets CheckPackage
        // compare plain text.
        if (entry.sha256.size() != kSha256HexDigits || !IsLowerHex(entry.sha256)) {
            error = Name() + "'s \"sha256\" is not 64 lower-case hexadecimal digits.";
            return false;
        }
        return true;
    }

    const JsonValue& object_;
    size_t number_;
};

// The sentence for a model that two entries serve, or "".
std::string ModelServedTwice(const Manifest& manifest) {
    // Compares each entry with those before it, so the lower number comes first in the sentence:
    // with K4, K2 and K4 it names packages 1 and 3. With no entry or one, the loop does not run.
    for (size_t later = 1; later < manifest.packages.size(); ++later) {
        for (const std::string& model : ServedModels(manifest.packages[later])) {
            for (size_t earlier = 0; earlier < later; ++earlier) {
                const std::vector<std::string> served = ServedModels(manifest.packages[earlier]);
                if (std::find(served.begin(), served.end(), model) != served.end()) {
                    return "Packages " + std::to_string(earlier + 1) + " and " +
                           std::to_string(later + 1) + " in the manifest both serve the " + model +
                           ".";
                }
            }
        }
    }
    return {};
}

ManifestReading Refuse(std::string sentence) {
    return {std::nullopt, std::move(sentence)};
}

}  // namespace

ManifestReading ReadManifest(std::string_view json) {
    // Checked before ReadJson so that an overlong text costs no parsing. A text of exactly 1 MiB
    // is still read.
    if (json.size() > kMaxManifestBytes) {
        return Refuse("The manifest is larger than " +
                      std::to_string(kMaxManifestBytes / kBytesPerMiB) + " MiB.");
    }
    const JsonReading reading = ReadJson(json);
    if (!reading.value) {
        return Refuse("The manifest is not valid JSON: " + reading.error + ".");
    }
    // A reference into reading, which stays alive until the function returns. The entries copy
    // their strings out, so the returned manifest does not depend on it.
    const JsonValue& top = *reading.value;
    if (top.kind != JsonValue::Kind::Object) {
        return Refuse("The manifest is not a JSON object.");
    }
    const JsonValue* format = top.Find("format");
    if (format == nullptr) {
        return Refuse("The manifest has no \"format\".");
    }
    if (format->kind != JsonValue::Kind::Integer) {
        return Refuse("The manifest's \"format\" is not a number.");
    }
    // Settled before the packages are looked at, so a manifest of another format is reported as
    // such and not by some key that format may lay out differently.
    if (format->integer != kManifestFormat) {
        return Refuse("The manifest's format is " + std::to_string(format->integer) +
                      ", which this Vantel cannot read (it reads format " +
                      std::to_string(kManifestFormat) + ").");
    }
    const JsonValue* packages = top.Find("packages");
    if (packages == nullptr) {
        return Refuse("The manifest has no \"packages\".");
    }
    if (packages->kind != JsonValue::Kind::Array) {
        return Refuse("The manifest's \"packages\" is not a list.");
    }
    Manifest manifest;
    // One bad entry refuses the whole manifest. An empty list is accepted and gives a manifest
    // without packages.
    for (size_t i = 0; i < packages->items.size(); ++i) {
        ManifestEntry entry;
        std::string error;
        if (!EntryReader(packages->items[i], i + 1).Read(entry, error)) {
            return Refuse(std::move(error));
        }
        manifest.packages.push_back(std::move(entry));
    }
    if (std::string twice = ModelServedTwice(manifest); !twice.empty()) {
        return Refuse(std::move(twice));
    }
    return {std::move(manifest), {}};
}

std::vector<std::string> ServedModels(const ManifestEntry& entry) {
    // An empty list of models marks an entry for a single model, which comes back as a list of
    // one.
    return entry.models.empty() ? std::vector<std::string>{entry.model} : entry.models;
}

// The name must match exactly, including case. The pointer leads into the manifest's own vector,
// so it holds only while that manifest lives and its packages are not changed.
const ManifestEntry* EntryForModel(const Manifest& manifest, std::string_view model) {
    for (const ManifestEntry& entry : manifest.packages) {
        const bool serves =
            entry.model == model ||
            std::find(entry.models.begin(), entry.models.end(), model) != entry.models.end();
        // A database-only entry has an empty model field, which an empty name would match; this
        // condition makes such a search end in null.
        if (serves && !model.empty()) {
            return &entry;
        }
    }
    return nullptr;
}

bool FitsThePage(const ManifestEntry& entry) {
    return entry.size <= kPagePackageLimit;
}

bool IsUrl(std::string_view file) {
    // Looks at the scheme alone. The slashes and the host were checked by UrlProblem when the
    // manifest was read.
    const std::string scheme = Lower(SchemeOf(file));
    return scheme == kHttps || scheme == kHttp;
}

std::string CheckPackage(const ManifestEntry& entry, uint64_t size, std::string_view sha256Hex) {
    // The size arrives in 64 bits and is compared in 64 bits, so a file over 4 GiB cannot match by
    // losing its upper bits.
    if (size != entry.size) {
        return entry.file + " is " + std::to_string(size) + " bytes, not the " +
               std::to_string(entry.size) +
               " the manifest gives: it is not the package the manifest lists.";
    }
    // The digest has to come in lower-case hexadecimal, as the entry holds it; the same digest in
    // capitals would count as a mismatch.
    if (sha256Hex != entry.sha256) {
        return entry.file +
               " does not match its SHA-256 in the manifest: it was changed or damaged.";
    }
    return {};
}

}  // namespace vantel::firmware
