#pragma once

#include "betting/Coupon.h"

#include <QList>
#include <QString>

// The coupon of a placed bet as the journal keeps it: its events and selections as JSON.
QString CouponSnapshot(const TCouponRecord &coupon);
// The events of a snapshot; empty when it cannot be read.
QList<TFixtureSelections> CouponFromSnapshot(const QString &snapshot);
// Keeps the coupon of a placed and confirmed bet in the journal, for "Reuse last coupon".
void KeepPlacedCoupon(const TCouponRecord &coupon, int betId, int receiptNumber);
