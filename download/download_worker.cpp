#include "download/download_worker.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/window_events.h"
#include "download/database_upload.h"
#include "download/download_rules.h"
#include "download/part_decisions.h"
#include "download/upload_link.h"
#include "download/upload_protocol.h"
#include "firmware/package_layout.h"
#include "firmware/package_reading.h"
#include "firmware/version_display.h"
#include "protocol/predownload_queries.h"
#include "protocol/version_query.h"

namespace vantel {
namespace {

// The device needs a moment after the last image before it answers the database query.
constexpr uint32_t kPauseBeforeDatabaseMs = 500;
// The firmware range ends this far beyond the last packet; so does the sound data's.
constexpr uint64_t kRangeTail = 10;
// In a trailer the tag follows the 2-byte version word.
constexpr uint64_t kTrailerTagOffset = 2;
constexpr uint8_t kImageFillByte = 0x20;

// The section length of an image as the download counts it: padded, with its trailer.
uint64_t SectionLength(uint32_t length) {
    return length == 0 ? 0 : PaddedLength(length) + kImageTrailerSize;
}

// One image's part of the plan.
struct ImagePlan {
    ImageKind kind = ImageKind::Ui;
    ImageSection section = ImageSection::Main;
    DownloadPart part = DownloadPart::Ui;
    uint64_t packets = 0;  // 0 when the image is not sent
    uint8_t allowance = 0;
    uint64_t base = 0;
};

// How a step of the run ended. A failed step is made only with its fault, which the run's result
// takes: no step can fail without saying why.
class Step {
  public:
    enum class Kind { Continue, Failed, Ended, Interrupted };

    static constexpr Step Continue() { return Step(Kind::Continue); }
    static constexpr Step Ended() { return Step(Kind::Ended); }
    static constexpr Step Interrupted() { return Step(Kind::Interrupted); }
    static constexpr Step Failed(DownloadFault fault) { return Step(Kind::Failed, fault); }

    constexpr Kind What() const { return kind_; }
    constexpr DownloadFault Fault() const { return fault_; }

  private:
    constexpr explicit Step(Kind kind, DownloadFault fault = DownloadFault::None)
        : kind_(kind), fault_(fault) {}

    Kind kind_;
    DownloadFault fault_;
};

class DownloadRun {
  public:
    // package: the package's bytes at hand, or null to read the file m_filePath.
    DownloadRun(CQuillonState& state, PackageBytes* package, uint64_t largestImageCopy)
        : state_(state),
          view_(state.view()),
          file_(state.m_packageFile),
          fileBytes_(file_),
          package_(package),
          largestImageCopy_(largestImageCopy),
          bar_(view_) {}

    DownloadResult Execute() {
        state_.m_downloading = 1;
        Step step = Step::Interrupted();
        if (!Stopping()) {
            step = state_.m_fileHasImages == 1 ? SendPackage() : SendDatabaseOnlyFile();
        }
        switch (step.What()) {
            case Step::Kind::Interrupted:
                EndInterrupted();
                break;
            case Step::Kind::Ended:
                break;
            case Step::Kind::Continue:
            case Step::Kind::Failed:
                Finish(step);
                break;
        }
        return result_;
    }

  private:
    bool Recovery() { return view_.IsChecked(ControlId::RecoveryMode); }
    bool Stopping() const { return state_.m_port.StopRequested(); }

    void ReEnableWindow() { EnableAfterDownload(view_); }

    // The early ways out, each with the order of its actions as the user sees them.
    Step FileOpenFailed() {
        RecordFailure(DownloadFault::FileNotOpened);
        ReEnableWindow();
        ShowResult();
        return EndEarly();
    }
    Step ModelRefused(ModelCheck check) {
        Refuse(check);
        ShowResult();
        ReEnableWindow();
        return EndEarly();
    }
    // part: the section whose trailer is wrong; none for the header.
    Step Reject(std::optional<DownloadPart> part) {
        RecordFailure(DownloadFault::FileIncorrect);
        result_.part = part;
        ReEnableWindow();
        file_.Close();
        state_.m_port.ClosePort();
        state_.m_downloading = 0;
        ShowResult();
        return Step::Ended();
    }
    Step NoGps() {
        Refuse(ModelCheck::NoGps);
        ReEnableWindow();
        ShowResult();
        return EndEarly();
    }
    void Refuse(ModelCheck check) {
        result_.end = DownloadEnd::Refused;
        result_.refusal = check;
    }
    void RecordFailure(DownloadFault fault) {
        result_.end = DownloadEnd::Failed;
        result_.fault = fault;
    }
    void ShowResult() {
        const WindowMessage message = WindowMessageOf(result_);
        view_.ShowMessage(message.text, message.style);
    }
    Step EndEarly() {
        file_.Close();
        state_.m_port.ClosePort();
        state_.m_downloading = 0;
        return Step::Ended();
    }

    // The file is opened shared: several downloads may read one package at once, while nothing
    // of ours may rewrite it under them.
    bool OpenPackage() {
        if (package_ != nullptr) {
            return true;
        }
        if (!file_.OpenForReading(state_.m_filePath, platform::FileShare::Shared)) {
            return false;
        }
        package_ = &fileBytes_;
        return true;
    }

    Step SendDatabaseOnlyFile() {
        if (!OpenPackage()) {
            return FileOpenFailed();
        }
        // A file shorter than a database tail holds no database: the run fails rather than
        // reporting a success for nothing sent. A file of 4 GiB or more cannot be described in
        // 32 bits; its length is taken modulo 2^32, which keeps every read within the file.
        if (package_->Length() < kDbTailSize) {
            return Step::Failed(DownloadFault::NoDatabase);
        }
        state_.m_gpsDbLength = static_cast<uint32_t>(package_->Length());
        return SendDatabase(0);
    }

    Step SendPackage() {
        const ModelCheck check =
            CheckPackageModel(state_.m_fileModelCode, state_.m_deviceModelCode);
        if (check != ModelCheck::Pass) {
            return ModelRefused(check);
        }
        if (!OpenPackage()) {
            return FileOpenFailed();
        }
        if (package_->Length() < kMinPackageSize || !ReadLayout()) {
            return Reject(std::nullopt);
        }
        if (CheckGpsImage(state_.m_deviceModelCode, Length(ImageSection::Sub)) !=
            ModelCheck::Pass) {
            return NoGps();
        }
        state_.m_gpsDbLength = ReadGpsDbDescriptor(*package_, layout_.DbDescriptorOffset());
        StoreSectionLengths();

        std::string uiTag;
        if (SectionLength(Length(ImageSection::Main)) != 0 &&
            !ReadTrailerTag(layout_.TrailerOffset(ImageSection::Main) + kTrailerTagOffset, uiTag)) {
            return Reject(DownloadPart::Ui);
        }

        PlanImages();
        for (const ImagePlan& image : images_) {
            if (image.packets == 0) {
                continue;
            }
            if (Stopping()) {
                return Step::Interrupted();
            }
            const Step step = image.kind == ImageKind::Ui ? SendUiImage(image, uiTag)
                                                          : SendImageFromMemory(image);
            if (step.What() != Step::Kind::Continue) {
                return step;
            }
        }
        if (Stopping()) {
            return Step::Interrupted();
        }
        const Step step = SendSound();
        if (step.What() != Step::Kind::Continue) {
            return step;
        }
        bar_.SetPos(firmwareEnd_);
        return SendDatabase(DbDataOffset(layout_.DbDescriptorOffset()));
    }

    uint32_t Length(ImageSection section) const {
        return layout_.imageLengths[static_cast<size_t>(section)];
    }

    // The header and the sound extension; false when they do not lie within the file. The sound
    // length is read where the header's extension length puts it, as the inspection reads it.
    bool ReadLayout() {
        std::array<uint8_t, kPackageHeaderSize> bytes{};
        if (!package_->ReadAt(0, bytes)) {
            return false;
        }
        const PackageHeader header = ParsePackageHeader(bytes);
        const SoundExtension extension = ReadSoundExtension(*package_, header.soundFlag);
        layout_.headerLength = extension.headerLength;
        layout_.imageLengths = header.imageLengths;
        layout_.soundLength = extension.soundLength;
        return extension.whole;
    }

    // The members hold the sizes the download works with: each image with its padding and
    // trailer.
    void StoreSectionLengths() {
        state_.m_mainImageLength = static_cast<uint32_t>(SectionLength(Length(ImageSection::Main)));
        state_.m_dspImageLength = static_cast<uint32_t>(SectionLength(Length(ImageSection::Dsp)));
        state_.m_subImageLength = static_cast<uint32_t>(SectionLength(Length(ImageSection::Sub)));
        state_.m_soundDataLength = layout_.soundLength;
        state_.m_packageHeaderLength = layout_.headerLength;
    }

    // Reads "DKSW" and the 3-letter name behind it; false when they are not there (also when the
    // tag does not lie within the file).
    bool ReadTrailerTag(uint64_t offset, std::string& name) {
        std::array<uint8_t, kTagSize + kSectionNameSize> bytes{};
        if (!package_->ReadAt(static_cast<int64_t>(offset), bytes) ||
            !BytesSpell(std::span(bytes).first(kTagSize), kTrailerTag)) {
            return false;
        }
        name.assign(bytes.begin() + kTagSize, bytes.end());
        return true;
    }

    // Decided on the section lengths just stored, which are 0 exactly where the header's are.
    void PlanImages() {
        const std::array<PartDecision, 3> decisions = DecideImages(state_, Recovery());
        images_ = {ImagePlan{ImageKind::Ui, ImageSection::Main, DownloadPart::Ui},
                   ImagePlan{ImageKind::Dsp, ImageSection::Dsp, DownloadPart::Dsp},
                   ImagePlan{ImageKind::Gps, ImageSection::Sub, DownloadPart::Gps}};
        uint64_t next = 0;
        for (size_t i = 0; i < images_.size(); ++i) {
            ImagePlan& image = images_[i];
            if (decisions[i].choice.send) {
                image.packets = SectionLength(Length(image.section)) / kImagePacketSize;
                image.allowance = Allowance(image.packets);
            }
            image.base = next;
            next += image.allowance + image.packets;
        }
        firmwareEnd_ = next + kRangeTail;
        bar_.SetRange(firmwareEnd_);
        bar_.SetPos(images_[0].allowance / 8);
    }

    void Started(DownloadPart part) {
        currentPart_ = part;
        result_.sent.push_back(part);
    }

    // After a transfer: a stop interrupts the run unless the part was installed, an abort fails
    // the run, a closing exchange sets the result.
    // An unacknowledged end is remembered: it is the failure when no later part succeeds.
    Step Settle(const UploadResult& upload) {
        if (upload.outcome != UploadOutcome::EndAcknowledged && Stopping()) {
            return Step::Interrupted();
        }
        const std::optional<DownloadPart> part = currentPart_;
        currentPart_.reset();
        if (upload.outcome == UploadOutcome::Aborted) {
            result_.part = part;
            result_.upload = upload;
            return Step::Failed(DownloadFault::Transfer);
        }
        success_ = upload.outcome == UploadOutcome::EndAcknowledged;
        if (!success_) {
            unacknowledgedPart_ = part;
            unacknowledgedUpload_ = upload;
        }
        return Step::Continue();
    }

    Step SendUiImage(const ImagePlan& image, const std::string& tag) {
        view_.SetText(ControlId::CurrentImageLabel, PartLabel(image.part));
        Started(image.part);
        PackagePacketSource packets(*package_, layout_.headerLength);
        return Settle(SendFirmwareImage(state_.m_port, view_, image.kind, tag, packets,
                                        static_cast<uint32_t>(image.packets), image.allowance,
                                        static_cast<uint32_t>(image.base)));
    }

    Step SendImageFromMemory(const ImagePlan& image) {
        view_.SetText(ControlId::CurrentImageLabel, PartLabel(image.part));
        std::string tag;
        if (!ReadTrailerTag(layout_.TrailerOffset(image.section) + kTrailerTagOffset, tag)) {
            return Reject(image.part);
        }
        Started(image.part);
        std::vector<uint8_t> copy;
        const uint64_t copySize = image.packets * kImagePacketSize;
        if (copySize > largestImageCopy_) {
            result_.part = image.part;
            return Step::Failed(DownloadFault::OutOfMemory);
        }
        try {
            copy.resize(static_cast<size_t>(copySize));
        } catch (const std::bad_alloc&) {
            result_.part = image.part;
            return Step::Failed(DownloadFault::OutOfMemory);
        }
        // The trailer lies within the file, so the image before it does too; bytes a short read
        // leaves out are spaces.
        const size_t read =
            package_->ReadSome(static_cast<int64_t>(layout_.ImageOffset(image.section)), copy);
        std::fill(copy.begin() + static_cast<ptrdiff_t>(read), copy.end(), kImageFillByte);
        MemoryPacketSource packets(copy);
        return Settle(SendFirmwareImage(state_.m_port, view_, image.kind, tag, packets,
                                        static_cast<uint32_t>(image.packets), image.allowance,
                                        static_cast<uint32_t>(image.base)));
    }

    Step SendSound() {
        const uint32_t soundLength = layout_.soundLength;
        if (soundLength == 0) {
            return Step::Continue();
        }
        state_.m_soundDataLength = soundLength + kSoundTrailerSize;
        if (!DecideSound(soundLength, state_.m_fileSoundVersion.Get(), Recovery(), [this] {
                 return ReadSoundVersion(state_);
             }).send) {
            return Step::Continue();
        }
        view_.SetText(ControlId::CurrentImageLabel, PartLabel(DownloadPart::Sound));
        const uint64_t packets = soundLength / kSoundPacketSize;
        const uint8_t allowance = Allowance(packets);
        bar_.SetRange(allowance + packets + kRangeTail);
        bar_.SetPos(allowance / 8);
        const uint64_t soundOffset = layout_.SoundOffset();
        std::string tag;
        if (!ReadTrailerTag(soundOffset + soundLength, tag)) {
            return Reject(DownloadPart::Sound);
        }
        Started(DownloadPart::Sound);
        return Settle(SendSoundData(state_.m_port, view_, *package_, tag, soundOffset, soundLength,
                                    allowance));
    }

    Step SendDatabase(uint64_t start) {
        const uint32_t length = state_.m_gpsDbLength;
        if (length == 0) {
            return Step::Continue();
        }
        // Its packet count would wrap and its tail would lie before its start.
        if (length < kDbTailSize) {
            return Step::Failed(DownloadFault::NoDatabase);
        }
        state_.m_port.Clock().Sleep(kPauseBeforeDatabaseMs);
        if (Stopping()) {
            return Step::Interrupted();
        }
        const PartChoice choice = DecideDatabase(length, state_.m_deviceModelCode, state_.m_dbKind,
                                                 state_.m_fileDbVersion.Get(), Recovery(),
                                                 [this] { return ReadDbVersion(state_); });
        if (const DownloadFault fault = RefusalFault(choice.reason); fault != DownloadFault::None) {
            return Step::Failed(fault);
        }
        if (!choice.send) {
            bar_.SetPos(DbFinalPosition(DbPacketCount(length)));
            return Step::Continue();
        }
        view_.SetText(ControlId::CurrentImageLabel, PartLabel(DownloadPart::Database));
        Started(DownloadPart::Database);
        return Settle(SendGpsDatabase(
            state_.m_port, view_, *package_, start, length, state_.m_dbKind,
            {.enabled = state_.m_logEnabled == 1, .prefix = state_.m_transferLogPrefix}));
    }

    // The end of the run, from the step that ended it: a failed step fails the run with its own
    // fault, whatever the result said before.
    void Finish(const Step& step) {
        state_.m_port.ClosePort();
        view_.SetText(ControlId::CurrentImageLabel, "");
        if (step.What() == Step::Kind::Failed) {
            RecordFailure(step.Fault());
        } else if (!success_) {
            result_.part = unacknowledgedPart_;
            result_.upload = unacknowledgedUpload_;
            RecordFailure(DownloadFault::Transfer);
        }
        if (result_.end == DownloadEnd::Completed) {
            bar_.SetRange(1);
            bar_.SetPos(1);
            ShowResult();
            if (state_.m_autoConnect == 1) {
                ReadDeviceVersions(state_);
            } else {
                view_.ClickReadVersion();
            }
            state_.m_downloadCompleted = 1;
        } else {
            bar_.SetPos(0);
            ShowResult();
        }
        ReEnableWindow();
        file_.Close();
        state_.m_downloading = 0;
    }

    // A stop shows no message: the one who raised it tells the user.
    void EndInterrupted() {
        state_.m_port.ClosePort();
        view_.SetText(ControlId::CurrentImageLabel, "");
        bar_.SetPos(0);
        ReEnableWindow();
        file_.Close();
        result_.end = DownloadEnd::Interrupted;
        result_.part = currentPart_;
        state_.m_downloading = 0;
    }

    CQuillonState& state_;
    MainWindowView& view_;
    platform::BinaryFile& file_;
    FileBytes fileBytes_;
    PackageBytes* package_;
    uint64_t largestImageCopy_;
    upload::ProgressBar bar_;
    PackageLayout layout_;
    std::array<ImagePlan, 3> images_;
    uint64_t firmwareEnd_ = kRangeTail;
    bool success_ = true;
    std::optional<DownloadPart>
        unacknowledgedPart_;  // the last part whose "END" was not acknowledged
    UploadResult unacknowledgedUpload_;
    std::optional<DownloadPart> currentPart_;  // the part being sent; none between parts
    DownloadResult result_;
};

}  // namespace

DownloadResult DownloadWorker(CQuillonState& state) {
    return DownloadRun(state, nullptr, kLargestImageCopy).Execute();
}

DownloadResult DownloadPackageBytes(CQuillonState& state, PackageBytes& package,
                                    uint64_t largestImageCopy) {
    return DownloadRun(state, &package, largestImageCopy).Execute();
}

}  // namespace vantel
