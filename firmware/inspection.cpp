#include "firmware/inspection.h"

#include <algorithm>
#include <array>
#include <string>

#include "firmware/package_reading.h"
#include "firmware/version_display.h"
#include "platform/paths.h"

namespace vantel {
namespace {

// The package formats count lengths and offsets in 32 bits, so a longer file cannot be described.
constexpr uint64_t kMaxPackageFileSize = 0xFFFFFFFFU;
constexpr uint32_t kMaxNumberedDbVersion = 9999;
constexpr size_t kDateDigits = 8;

// Closes the package file whichever way the inspection ends.
class FileCloser {
  public:
    explicit FileCloser(platform::BinaryFile& file) : file_(file) {}
    ~FileCloser() { file_.Close(); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

  private:
    platform::BinaryFile& file_;
};

struct ImageStatics {
    ControlId control;
    std::string_view absent;
    bool dotted;  // ui and dsp show the dotted form, gps the plain form
};

ImageStatics StaticsOf(ImageSection section) {
    switch (section) {
        case ImageSection::Main:
            return {ControlId::FileUi, kAbsentDotted, true};
        case ImageSection::Dsp:
            return {ControlId::FileDsp, kAbsentDotted, true};
        case ImageSection::Sub:
            return {ControlId::FileGps, kAbsentPlain, false};
    }
    return {ControlId::FileUi, kAbsentDotted, true};
}

GuardedText& VersionTextOf(CQuillonState& state, ImageSection section) {
    switch (section) {
        case ImageSection::Main:
            return state.m_fileUiVersion;
        case ImageSection::Dsp:
            return state.m_fileDspVersion;
        case ImageSection::Sub:
            return state.m_fileGpsVersion;
    }
    return state.m_fileUiVersion;
}

// The layout the state's lengths describe (m_packageHeaderLength, the image lengths and
// m_soundDataLength).
PackageLayout LayoutOf(const CQuillonState& state) {
    PackageLayout layout;
    layout.headerLength = state.m_packageHeaderLength;
    layout.imageLengths = {state.m_mainImageLength, state.m_dspImageLength, state.m_subImageLength};
    layout.soundLength = state.m_soundDataLength;
    return layout;
}

// Step 2: the file's kind and the lengths of its parts. False when the file is too short or too
// long to be a package of either kind.
bool ReadLengths(CQuillonState& state, PackageBytes& bytes) {
    const uint64_t length = bytes.Length();
    std::array<uint8_t, kTagSize> lastBytes{};
    if (length > kMaxPackageFileSize ||
        !bytes.ReadAt(static_cast<int64_t>(length) - kTagSize, lastBytes)) {
        return false;
    }
    if (DbKindOfTag(lastBytes) != kDbKindNone) {
        state.m_fileHasImages = 0;
        state.m_gpsDbLength = static_cast<uint32_t>(length);
        state.m_mainImageLength = 0;
        state.m_dspImageLength = 0;
        state.m_subImageLength = 0;
        state.m_soundDataLength = 0;
        return true;
    }
    state.m_fileHasImages = 1;
    std::array<uint8_t, kPackageHeaderSize> headerBytes{};
    const bool headerWhole = bytes.ReadAt(0, headerBytes);
    const PackageHeader header = ParsePackageHeader(headerBytes);
    state.m_mainImageLength = header.imageLengths[0];
    state.m_dspImageLength = header.imageLengths[1];
    state.m_subImageLength = header.imageLengths[2];
    const SoundExtension extension = ReadSoundExtension(bytes, header.soundFlag);
    state.m_packageHeaderLength = extension.headerLength;
    state.m_soundDataLength = extension.soundLength;
    state.m_gpsDbLength = LocateGpsDatabase(bytes, LayoutOf(state));
    return headerWhole && extension.whole;
}

// Reads an image trailer; one that does not lie wholly within the file carries no tag.
ImageTrailer ReadTrailer(const CQuillonState& state, PackageBytes& bytes, ImageSection section) {
    std::array<uint8_t, kImageTrailerSize> trailer{};
    if (!bytes.ReadAt(static_cast<int64_t>(LayoutOf(state).TrailerOffset(section)), trailer)) {
        return {};
    }
    return ParseImageTrailer(trailer);
}

// Steps 5 to 7 for one image; false when its trailer makes the file not correct.
bool InspectImage(CQuillonState& state, PackageBytes& bytes, ImageSection section,
                  uint32_t length) {
    MainWindowView& view = state.view();
    const ImageStatics statics = StaticsOf(section);
    if (length == 0) {
        if (section == ImageSection::Main) {
            view.SetText(ControlId::FileModel, kAbsentModel);
        }
        view.SetText(statics.control, statics.absent);
        return true;
    }
    const ImageTrailer trailer = ReadTrailer(state, bytes, section);
    if (!trailer.tagged) {
        return false;
    }
    if (section == ImageSection::Main) {
        const char* name = ModelName(trailer.modelCode);
        state.m_fileModelCode = name == nullptr ? 0 : trailer.modelCode;
        view.SetText(ControlId::FileModel, name == nullptr ? kUnknownModel : name);
    }
    if (trailer.versionNumber == 0) {
        return false;
    }
    const std::string text = std::to_string(trailer.versionNumber);
    view.SetText(statics.control, statics.dotted ? DottedForm(text) : PlainForm(text));
    VersionTextOf(state, section) = text;
    view.Enable(ControlId::StartDownload, true);
    return trailer.Closes(section);
}

// Step 8; false when the sound data's last bytes do not lie within the file.
bool InspectSoundData(CQuillonState& state, PackageBytes& bytes) {
    if (state.m_soundDataLength == 0) {
        return true;
    }
    const int64_t offset = static_cast<int64_t>(LayoutOf(state).SoundOffset()) +
                           int64_t{state.m_soundDataLength} - kSoundVersionSize;
    std::array<uint8_t, kSoundVersionSize> lastBytes{};
    if (!bytes.ReadAt(offset, lastBytes)) {
        return false;
    }
    state.m_fileSoundVersion = std::to_string(SoundVersionOf(lastBytes));
    return true;
}

void ShowInvalidDbVersion(MainWindowView& view) {
    view.ShowMessage(kNotCorrectFileMessage, MessageBoxStyle::Ok);
    view.SetText(ControlId::FileDb, kUnknownDb);
}

// Step 9; false when the database's tail makes the file not correct.
bool InspectDatabase(CQuillonState& state, PackageBytes& package) {
    MainWindowView& view = state.view();
    if (state.m_gpsDbLength == 0) {
        view.SetText(ControlId::FileDb, kAbsentDb);
        return true;
    }
    int64_t offset = static_cast<int64_t>(package.Length()) - kDbVersionAndTagSize;
    if (state.m_fileHasImages != 0) {
        offset = static_cast<int64_t>(DbDataOffset(LayoutOf(state).DbDescriptorOffset())) +
                 int64_t{state.m_gpsDbLength} - kDbVersionAndTagSize;
    }
    std::array<uint8_t, kDbVersionAndTagSize> bytes{};
    package.ReadAt(offset, bytes);  // missing bytes stay zero: no tag, kind none
    const DbVersionAndKind tail = ParseDbVersionAndTag(bytes);
    state.m_dbKind = tail.kind;
    if (tail.kind == kDbKindNone) {
        return false;
    }
    const std::string text = std::to_string(tail.version);
    state.m_fileDbVersion = text;
    if (tail.kind == kDbKindDated) {
        if (text.size() != kDateDigits) {
            return false;
        }
        if (IsValidDate(text)) {
            view.SetText(ControlId::FileDb, DateForm(text));
        } else {
            ShowInvalidDbVersion(view);
        }
        return true;
    }
    const auto number = static_cast<uint32_t>(tail.version);
    if (number >= 1 && number <= kMaxNumberedDbVersion) {
        view.SetText(ControlId::FileDb, DecimalForm(text));
    } else {
        ShowInvalidDbVersion(view);
    }
    return true;
}

void ShowRefusal(MainWindowView& view) {
    view.ShowMessage(kNotCorrectFileMessage, MessageBoxStyle::Ok);
    view.SetText(ControlId::FileModel, kUnknownModel);
    view.SetText(ControlId::FileUi, kUnknownDotted);
    view.SetText(ControlId::FileDsp, kUnknownDotted);
    view.SetText(ControlId::FileGps, kUnknownPlain);
    view.SetText(ControlId::FileDb, kUnknownDb);
}

}  // namespace

bool Inspection::HoldsNoPart() const {
    return Passed() &&
           std::all_of(layout.imageLengths.begin(), layout.imageLengths.end(),
                       [](uint32_t length) { return length == 0; }) &&
           layout.soundLength == 0 && dbLength == 0;
}

Inspection InspectPackageFile(CQuillonState& state, bool dialogFlag) {
    Inspection inspection;
    const platform::PathKind kind = platform::KindOfPath(state.m_filePath);
    // A folder, a FIFO or a device exists but holds no package: it is refused at once like a file
    // that is not correct, instead of looking like one that is missing or held.
    if (kind != platform::PathKind::None && kind != platform::PathKind::File) {
        if (dialogFlag) {
            state.view().SetText(ControlId::FileName, state.m_fileName);
        }
        state.m_fileModelCode = kModelNotRead;
        ShowRefusal(state.view());
        inspection.end = InspectionEnd::Refused;
        inspection.refusal = InspectionRefusal::NotAFile;
        return inspection;
    }
    // Other readers (a download on another device) may hold the file too; a writer may not.
    if (!state.m_packageFile.OpenForReading(state.m_filePath, platform::FileShare::Shared)) {
        return inspection;
    }
    const FileCloser closer(state.m_packageFile);
    FileBytes bytes(state.m_packageFile);
    return InspectPackageBytes(state, bytes, dialogFlag);
}

Inspection InspectPackageBytes(CQuillonState& state, PackageBytes& bytes, bool dialogFlag) {
    Inspection inspection;
    // The first reason found is the one told; every part is still inspected, and shown.
    const auto check = [&inspection](bool passed, InspectionRefusal refusal) {
        if (!passed && inspection.refusal == InspectionRefusal::None) {
            inspection.refusal = refusal;
        }
    };
    check(ReadLengths(state, bytes), InspectionRefusal::NotAPackage);
    if (dialogFlag) {
        state.view().SetText(ControlId::FileName, state.m_fileName);
    }
    state.m_fileModelCode = kModelNotRead;
    if (inspection.refusal == InspectionRefusal::None) {
        const std::array<uint32_t, 3> lengths = {state.m_mainImageLength, state.m_dspImageLength,
                                                 state.m_subImageLength};
        for (const ImageSection section : kImageSections) {
            check(InspectImage(state, bytes, section, lengths[static_cast<size_t>(section)]),
                  InspectionRefusal::BadImage);
        }
        check(InspectSoundData(state, bytes), InspectionRefusal::BadSoundData);
        check(InspectDatabase(state, bytes), InspectionRefusal::BadDatabase);
    }
    if (inspection.refusal != InspectionRefusal::None) {
        ShowRefusal(state.view());
        inspection.end = InspectionEnd::Refused;
        return inspection;
    }
    inspection.end = InspectionEnd::Accepted;
    inspection.hasImages = state.m_fileHasImages == 1;
    inspection.layout = LayoutOf(state);
    inspection.dbLength = state.m_gpsDbLength;
    inspection.fileLength = bytes.Length();
    return inspection;
}

}  // namespace vantel
