// Prints the arguments the script was given, one line.
print(arguments.length, arguments.join("|"));
