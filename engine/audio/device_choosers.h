// The seam through which the transmit and receive switches reopen sound devices: the device
// dialog implements it, and the main window holds a non-owning pointer to it, set where the
// forms are created. Nothing else of the dialog is reachable from below.
#pragma once

#include <string>

struct IDeviceChoosers {
    virtual ~IDeviceChoosers() = default;

    // Each selects the saved device of its role in the dialog's chooser and stores the listed
    // name back; with apply the device opens (the caller has closed that direction first) and
    // the status bar names it.
    virtual void ChooseRxInput(bool apply) = 0;  // I/Q capture from the radio
    virtual void ChooseRxOutput(bool apply) = 0; // speaker
    virtual void ChooseTxInput(bool apply) = 0;  // microphone
    virtual void ChooseTxOutput(bool apply) = 0; // I/Q playback to the radio
    // The saved I/Q playback device when it is not there (empty when it is): the radio is then
    // never keyed, since its transmit signal would go to another device.
    virtual std::string MissingTxOutput() { return {}; }
};
