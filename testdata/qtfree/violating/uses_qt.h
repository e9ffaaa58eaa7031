/*
 * A header in the violating fixture folder that includes and returns QString.
 */
#pragma once
#include <string>
#include <QString>
QString Name();
