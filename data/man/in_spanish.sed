# Run on a Spanish page after page_fixes.sed: the headings help2man writes in
# English, and the month of its date, in Spanish like the rest of the page.
/^\.TH /{
  s/"User Commands"$/"Órdenes de usuario"/
  s/"January /"enero de /;s/"February /"febrero de /;s/"March /"marzo de /
  s/"April /"abril de /;s/"May /"mayo de /;s/"June /"junio de /
  s/"July /"julio de /;s/"August /"agosto de /;s/"September /"septiembre de /
  s/"October /"octubre de /;s/"November /"noviembre de /;s/"December /"diciembre de /
}
# A heading may come with quotes or without.
s/^\.SH "\{0,1\}NAME"\{0,1\}$/.SH NOMBRE/
s/^\.SH "\{0,1\}SYNOPSIS"\{0,1\}$/.SH SINOPSIS/
s/^\.SH "\{0,1\}DESCRIPTION"\{0,1\}$/.SH DESCRIPCIÓN/
s/^\.SH "\{0,1\}OPTIONS"\{0,1\}$/.SH OPCIONES/
s/^\.SH "\{0,1\}ENVIRONMENT"\{0,1\}$/.SH ENTORNO/
s/^\.SH "\{0,1\}FILES"\{0,1\}$/.SH ARCHIVOS/
s/^\.SH "\{0,1\}EXAMPLES"\{0,1\}$/.SH EJEMPLOS/
s/^\.SH "\{0,1\}SEE ALSO"\{0,1\}$/.SH "VÉASE TAMBIÉN"/
