#pragma once

namespace vantel {

// Identifiers of the controls of the main window (dialog template 102).
enum class ControlId : int {
    CurrentImageLabel = -1,  // right-aligned static under the progress bar
    Open = 1000,
    FileName = 1001,  // read-only edit field
    StartDownload = 1002,
    Progress = 1003,
    DeviceUi = 1006,
    DeviceGps = 1007,
    DeviceDb = 1008,
    FileUi = 1009,
    FileDb = 1010,
    DeviceDsp = 1011,
    DeviceModel = 1012,
    Close = 1013,
    FileGroup = 1014,
    DeviceGroup = 1015,
    FileModel = 1016,
    FileGps = 1019,
    FileDsp = 1020,
    DownloadFrame = 1021,
    ConnectionGroup = 1022,
    ConnectionStatus = 1023,
    DeviceModelLabel = 1024,
    DeviceVersionLabel = 1025,
    FileModelLabel = 1028,
    FileVersionLabel = 1029,
    ReadVersion = 1032,
    AutoConnect = 1033,
    RecoveryMode = 1034,
};

}  // namespace vantel
