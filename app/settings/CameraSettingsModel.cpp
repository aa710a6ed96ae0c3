/*
 * Connects the camera settings screen to the settings record reached through the holder. The
 * pickers are SettingsChoice objects built in the constructor from functions that list, read,
 * write and name a field's values; the plain fields go through store(). No setting is copied here:
 * getters read the holder's record, and the holder's settingsChanged, passed on as this object's
 * own signal, refreshes the bindings. The screen has to call appeared() when shown, while
 * becameActive() is reached through SettingsPage when the application becomes active.
 */
#include "settings/CameraSettingsModel.h"

#include "compatibility/CameraCompatibility.h"
#include "recording/RecordingCapacity.h"
#include "settings/SettingsViewModel.h"
#include "system/SystemServices.h"
#include "vocabulary/Localized.h"

namespace lumo {
namespace {

// Represents an absent defaultCameraMode as a picker number, so no CameraMode case may have the
// value -1.
constexpr int kNoMode = -1;

// Names more than the picker offers: a stored time-lapse mode has no row but still shows its name.
// Any number without a case, kNoMode included, reads "Last Mode".
QString cameraModeName(int value) {
    switch (value) {
    case static_cast<int>(CameraMode::photo): return localized("Photo");
    case static_cast<int>(CameraMode::video): return localized("Video");
    case static_cast<int>(CameraMode::timelapse): return localized("Time-lapse");
    default: return localized("Last Mode");
    }
}

}  // namespace

CameraSettingsModel::CameraSettingsModel(SettingsViewModel& holder, SystemServices& services, QObject* parent)
    : SettingsPage(holder, parent), m_services(services) {
    // One signal for the whole record: a change to any field makes bindings read all properties
    // that notify with it again.
    connect(&holder, &SettingsViewModel::settingsChanged, this, &CameraSettingsModel::settingsChanged);

    SettingsChoice::Field pairing;
    // SettingsChoice calls this each time it needs the rows, so names and available pairings are
    // looked up afresh.
    pairing.options = [] {
        std::vector<SettingsChoice::Option> options;
        for (CameraCompatibilityMode mode : CameraCompatibility::availableModes())
            options.push_back({static_cast<int>(mode), cameraCompatibilityMode::localizedName(mode), {}});
        return options;
    };
    pairing.read = [](const SettingsModel& settings) { return static_cast<int>(settings.cameraCompatabilityMode); };
    pairing.write = [](SettingsModel& settings, int value) {
        settings.cameraCompatabilityMode = static_cast<CameraCompatibilityMode>(value);
    };
    pairing.name = [](int value) {
        return cameraCompatibilityMode::localizedName(static_cast<CameraCompatibilityMode>(value));
    };
    m_compatibility = new SettingsChoice(holder, std::move(pairing), this);

    SettingsChoice::Field startMode;
    startMode.options = [] {
        return std::vector<SettingsChoice::Option>{
            {static_cast<int>(CameraMode::photo), cameraModeName(static_cast<int>(CameraMode::photo)), {}},
            {static_cast<int>(CameraMode::video), cameraModeName(static_cast<int>(CameraMode::video)), {}},
            {kNoMode, cameraModeName(kNoMode), {}},
        };
    };
    startMode.read = [](const SettingsModel& settings) {
        return settings.defaultCameraMode ? static_cast<int>(*settings.defaultCameraMode) : kNoMode;
    };
    // The reverse of the read function above: kNoMode empties the optional instead of being cast
    // to a mode, so choosing "Last Mode" and reading it back gives -1 again.
    startMode.write = [](SettingsModel& settings, int value) {
        if (value == kNoMode)
            settings.defaultCameraMode.reset();
        else
            settings.defaultCameraMode = static_cast<CameraMode>(value);
    };
    startMode.name = &cameraModeName;
    m_defaultCameraMode = new SettingsChoice(holder, std::move(startMode), this);

    std::vector<ResolutionAndFPSOption> recording;
    // The 1080p 60 FPS row is left out where the device lacks it. If that value is stored all the
    // same, the picker has no current row but still shows its name.
    for (ResolutionAndFPSOption option : resolutionAndFPSOption::allCases()) {
        if (option != ResolutionAndFPSOption::res1080p_60FPS || CameraCompatibility::supports1080p60FPS())
            recording.push_back(option);
    }
    m_videoResolution = SettingsChoice::forField(holder, this, recording, &resolutionAndFPSOption::rawValue,
                                                 &SettingsModel::resolutionAndFPS);
    // `chosen` is emitted only after a choice was stored, so the rule's write comes as a second
    // update. A resolution that was already stored sends no such signal; appeared() covers it.
    connect(m_videoResolution, &SettingsChoice::chosen, this, &CameraSettingsModel::applyStabilisationRule);
}

bool CameraSettingsModel::videoCaptureVisible() const {
    return !CameraCompatibility::isIPhoneXSSeries();
}

bool CameraSettingsModel::compatibilityVisible() const {
    return CameraCompatibility::availableModes().size() >= 2;
}

bool CameraSettingsModel::compositionVisible() const {
    return holder().settings().cameraCompatabilityMode != CameraCompatibilityMode::awkward;
}

// Takes the field as a pointer to member, so one function serves every type of field. An equal
// value returns early, which keeps a control that writes back what it was just given from causing
// another update.
template <typename T>
void CameraSettingsModel::store(T SettingsModel::*field, const T& value) {
    if (holder().settings().*field == value)
        return;
    holder().update([&](SettingsModel& settings) { settings.*field = value; });
}

QString CameraSettingsModel::videoResolutionNote() const {
    RecordingCapacity* capacity = RecordingCapacity::installed();
    if (!capacity)
        return {};
    // An empty optional means there is no answer yet, and only then does the code go on to wait.
    if (std::optional<QString> note = capacity->reasonAtOnce(holder().settings().resolutionAndFPS))
        return *note;
    // The page never waits for the measure: it says that it runs, and the
    // sentence comes once its figures are in.
    if (!m_noteAwaitsMeasure) {
        // Bindings read this getter again at each settingsChanged; without the flag every read
        // during the measure would register one more callback. The flag is mutable because the
        // getter is const.
        m_noteAwaitsMeasure = true;
        auto* self = const_cast<CameraSettingsModel*>(this);
        capacity->whenMeasured(self, [self] {
            // Reset before the signal, since the signal makes bindings call the getter again, and
            // that call must be free to wait anew.
            self->m_noteAwaitsMeasure = false;
            emit self->settingsChanged();
        });
    }
    return QStringLiteral("This computer is measuring which capture sizes it records in full…");
}

bool CameraSettingsModel::openCameraAtLaunch() const { return holder().settings().directlyLaunchCamera; }
void CameraSettingsModel::setOpenCameraAtLaunch(bool on) { store(&SettingsModel::directlyLaunchCamera, on); }
QString CameraSettingsModel::maker() const { return holder().settings().maker; }
void CameraSettingsModel::setMaker(const QString& maker) { store(&SettingsModel::maker, maker); }
bool CameraSettingsModel::locationOn() const { return holder().settings().locationOn; }
bool CameraSettingsModel::gridOn() const { return holder().settings().gridOn; }
void CameraSettingsModel::setGridOn(bool on) { store(&SettingsModel::gridOn, on); }
bool CameraSettingsModel::levelOn() const { return holder().settings().levelOn; }
void CameraSettingsModel::setLevelOn(bool on) { store(&SettingsModel::levelOn, on); }

// Repeats the comparison that store() makes, because store() does not report whether it wrote, and
// the flow may run only when the switch really goes from off to on. The value is stored first, so
// the switch already shows on while the user decides.
void CameraSettingsModel::setLocationOn(bool on) {
    if (holder().settings().locationOn == on)
        return;
    store(&SettingsModel::locationOn, on);
    if (on)
        runLocationFlow();
}

void CameraSettingsModel::appeared() {
    applyStabilisationRule(static_cast<int>(holder().settings().resolutionAndFPS));
}

void CameraSettingsModel::applyStabilisationRule(int resolution) {
    // Written even when already off: the rule states the field, it does not toggle it.
    if (static_cast<ResolutionAndFPSOption>(resolution) == ResolutionAndFPSOption::res4K_30FPS)
        holder().update([](SettingsModel& settings) { settings.videoStabilization = false; });
}

// Acts only on an undecided or a refused permission. With access granted or restricted there is
// nothing to ask, and the switch stays as stored.
void CameraSettingsModel::runLocationFlow() {
    switch (m_services.locationAuthorizationStatus()) {
    case LocationAuthorizationStatus::notDetermined:
        m_services.requestWhenInUseLocationAuthorization();
        break;
    case LocationAuthorizationStatus::denied: {
        // Without a page that can be opened nothing happens here, and the switch stays on until
        // becameActive() next finds the permission refused.
        const QUrl page = m_services.settingsPageUrl();
        if (!page.isEmpty() && m_services.canOpenUrl(page))
            m_services.openUrl(page);
        break;
    }
    case LocationAuthorizationStatus::restricted:
    case LocationAuthorizationStatus::authorizedAlways:
    case LocationAuthorizationStatus::authorizedWhenInUse:
        break;
    }
}

// Runs at every activation, not only on the way back from the settings page, so a permission
// withdrawn elsewhere also turns the switch off. It tests for denied alone: an undecided or
// restricted status leaves the switch on.
void CameraSettingsModel::becameActive() {
    if (holder().settings().locationOn &&
        m_services.locationAuthorizationStatus() == LocationAuthorizationStatus::denied)
        store(&SettingsModel::locationOn, false);
}

}  // namespace lumo
