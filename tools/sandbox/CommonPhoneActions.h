#pragma once

class SandboxServer;

// Common.action, phone binding: check codes to the bound number and to a new
// number, and binding the new number. The sandbox sends no SMS: it prints
// each code on stdout.
class CommonPhoneActions
{
public:
    static void install(SandboxServer &server);
};
