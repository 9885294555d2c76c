/*
 * Reads the device's versions as a sequence of steps, each a full RunQuery transaction that runs
 * discovery again and closes the port. VersionRun drives the loop: a step's answer is evaluated,
 * then stored and shown, or replaced by the unread text once no retry is left. The UI step comes
 * first because the model code it stores decides whether the GPS and database steps run and how
 * the database value is read. That step alone decides whether the run counts as connected.
 */
#include "protocol/version_query.h"

#include <cstdint>
#include <span>
#include <string>

#include "core/window_events.h"
#include "firmware/byte_order.h"
#include "firmware/version_display.h"
#include "protocol/command_transaction.h"

namespace vantel {
namespace {

enum class Step { Ui, Dsp, Gps, Db, End };

constexpr int kWordDataBytes = 2;
constexpr int kDbDataBytes = 4;
constexpr size_t kDateLength = 8;
constexpr size_t kMaxDbNumberLength = 4;

QueryRequest RequestFor(Step step) {
    QueryRequest request;
    request.dataLength = kWordDataBytes;
    switch (step) {
        case Step::Ui:
            request.command = kCommandSwv;
            break;
        case Step::Dsp:
            request.command = kCommandVdf;
            break;
        case Step::Gps:
            request.command = kCommandVsf;
            break;
        default:
            request.command = kCommandVbd;
            request.dataLength = kDbDataBytes;
            break;
    }
    request.deadlines = {kVersionQueryDeadlineMs, kVersionQueryDeadlineMs, kVersionQueryDeadlineMs,
                         kVersionQueryDeadlineMs, kVersionQueryDeadlineMs};
    request.discoveryAttempts = 1;
    return request;
}

uint16_t Le16(const QueryResult& result) {
    return static_cast<uint16_t>(LoadLittleEndian(std::span(result.data).first<2>()));
}

uint32_t Le32(const QueryResult& result) {
    return LoadLittleEndian(result.data);
}

bool IsDatedModel(uint8_t code) {
    return code == kModelK4 || code == kModelK9;
}

bool IsNumberedModel(uint8_t code) {
    return code == kModelK4Velo || code == kModelK9Velo;
}

// The db static's text for an answered "VBD", or "" when the value does not fit the model.
std::string DbDisplay(uint8_t model, const QueryResult& result) {
    if (IsDatedModel(model)) {
        // Printed as a signed number: a value of 2^31 or more gives a negative text, never a date.
        const std::string t = std::to_string(static_cast<int32_t>(Le32(result)));
        // 1234 has only four digits and gives "", which Evaluate takes as a failed step.
        return t.size() == kDateLength && IsValidDate(t) ? DateForm(t) : std::string();
    }
    if (IsNumberedModel(model)) {
        // Only the first two of the four data bytes count: 01 00 01 00 gives "1". A number such as
        // 12345 has five digits and is turned down.
        const std::string t = std::to_string(Le16(result));
        return t.size() <= kMaxDbNumberLength ? DecimalForm(t) : std::string();
    }
    return std::string(kUnknownDb);
}

void ShowModel(CQuillonState& state, uint8_t code) {
    MainWindowView& view = state.view();
    if (const char* name = ModelName(code)) {
        view.SetText(ControlId::DeviceModel, name);
        if (code == kModelK2) {
            view.SetText(ControlId::DeviceGps, kAbsentPlain);
        }
        state.m_deviceModelCode = code;
        return;
    }
    // The raw code goes to the window only; the state keeps 0, so the database step then shows
    // kUnknownDb whatever value arrives.
    view.SetInt(ControlId::DeviceModel, code);
    state.m_deviceModelCode = 0;
}

// Holds the state of one run: the flags are never reset, so each read needs a fresh object.
// versionText_ and dbText_ carry the text from Evaluate to Record.
class VersionRun {
  public:
    explicit VersionRun(CQuillonState& state) : state_(state) {}

    VersionReadResult Run() {
        // Drops the model of an earlier read, so that after a failed UI step the database value is
        // not read by the old model's rules.
        state_.m_deviceModelCode = kModelNotRead;
        Step step = Step::Ui;
        int attempts = 0;
        while (step != Step::End) {
            const QueryResult result = RunQuery(state_.m_port, RequestFor(step));
            ++attempts;
            found_ = found_ || result.outcome != QueryOutcome::NoDevice;
            // Must come before the retry test, since Evaluate may itself use up the retry.
            const bool ok = Evaluate(step, result);
            // One retry per run, spent by the first failure of any step.
            if (!ok && !retryUsed_) {
                retryUsed_ = true;
                // Repeats the same step without resetting attempts, so a UI step that fails twice
                // reports 2.
                continue;
            }
            if (ok) {
                Record(step, result);
            } else {
                RecordFailure(step);
                if (step == Step::Ui) {
                    uiFailure_ = {result.outcome, result.reply, attempts};
                }
            }
            // A failed step does not end the run; with four steps and one retry, at most five
            // transactions take place.
            step = Next(step);
            attempts = 0;
        }
        Finish();
        if (connected_) {
            return {VersionRead::Connected, {}};
        }
        // found_ covers every step: a device first discovered at the DSP step makes the read Lost,
        // although uiFailure_ then says NoDevice.
        return {found_ ? VersionRead::Lost : VersionRead::NotFound, uiFailure_};
    }

  private:
    bool Evaluate(Step step, const QueryResult& result) {
        if (result.outcome != QueryOutcome::Answered) {
            return false;
        }
        if (step == Step::Db) {
            // Needs the model code that the UI step stored. An empty text counts as a failure and
            // may be retried like a lost answer.
            dbText_ = DbDisplay(state_.m_deviceModelCode, result);
            return !dbText_.empty();
        }
        const uint16_t number = VersionNumberOf(Le16(result));
        if (number == 0) {
            // A device that reports no version is not asked again in this run.
            retryUsed_ = true;
            return false;
        }
        versionText_ = std::to_string(number);
        return true;
    }

    void Record(Step step, const QueryResult& result) {
        switch (step) {
            case Step::Ui:
                state_.m_deviceUiVersion = versionText_;
                ShowDeviceUiVersion(state_);
                ShowModel(state_, ModelCodeOf(Le16(result)));
                connected_ = true;
                break;
            case Step::Dsp:
                state_.m_deviceDspVersion = versionText_;
                ShowDeviceDspVersion(state_);
                break;
            case Step::Gps:
                state_.m_deviceGpsVersion = versionText_;
                ShowDeviceGpsVersion(state_);
                break;
            default:
                state_.view().SetText(ControlId::DeviceDb, dbText_);
                break;
        }
    }

    void RecordFailure(Step step) {
        switch (step) {
            case Step::Ui:
                state_.m_deviceUiVersion = kUnreadVersion;
                ShowDeviceUiVersion(state_);
                break;
            case Step::Dsp:
                state_.m_deviceDspVersion = kUnreadVersion;
                ShowDeviceDspVersion(state_);
                break;
            case Step::Gps:
                state_.m_deviceGpsVersion = kUnreadVersion;
                ShowDeviceGpsVersion(state_);
                break;
            default:
                state_.view().SetText(ControlId::DeviceDb, kUnknownDb);
                break;
        }
    }

    Step Next(Step step) {
        switch (step) {
            case Step::Ui:
                return Step::Dsp;
            case Step::Dsp:
                // The model alone decides here, whether or not the DSP step succeeded; both texts
                // are set because their steps are skipped.
                if (state_.m_deviceModelCode == kModelK2) {
                    state_.view().SetText(ControlId::DeviceGps, kAbsentPlain);
                    state_.view().SetText(ControlId::DeviceDb, kAbsentDb);
                    return Step::End;
                }
                return Step::Gps;
            case Step::Gps:
                return Step::Db;
            default:
                return Step::End;
        }
    }

    void Finish() {
        MainWindowView& view = state_.view();
        // Reached on every path through Run, so the controls come back after a failed read too.
        EnableAfterVersionRead(view);
        view.SetText(ControlId::ConnectionStatus,
                     connected_ ? kStatusConnected : kStatusDisconnected);
    }

    CQuillonState& state_;
    bool retryUsed_ = false;
    bool connected_ = false;
    bool found_ = false;  // a device announced itself to some query of the run
    UiStepFailure uiFailure_;
    std::string versionText_;
    std::string dbText_;
};

}  // namespace

VersionReadResult ReadDeviceVersions(CQuillonState& state) {
    return VersionRun(state).Run();
}

}  // namespace vantel
