/*
 * Defines two providers that fail until the app overrides them, and two visibility rules that fit
 * KuvraSection::Rule: one admits each certificate, the other owners and admins.
 */
#include "kuvra_config.h"

namespace kuvra {

const Provider<KuvraConfig> kuvraConfigProvider =
    requiredProvider<KuvraConfig>("kuvraConfigProvider", "The app must override kuvraConfigProvider");
const Provider<HeadVault> kuvraVaultProvider =
    requiredProvider<HeadVault>("kuvraVaultProvider", "The app must override kuvraVaultProvider");

bool everyone(const DeviceCertificate &)
{
    return true;
}

bool managesCompany(const DeviceCertificate &certificate)
{
    return certificate.role == DeviceRole::owner || certificate.role == DeviceRole::admin;
}

} // namespace kuvra
