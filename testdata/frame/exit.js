// exit() ends the script at once with its status.
print("leaving");
exit(3);
print("never");
