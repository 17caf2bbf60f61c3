# Run on a program's --help, in English or in Spanish, before help2man reads
# it: its headings become the sections help2man knows by their English names.
# The synopsis: help2man finds it by "Usage:".
1s/^Uso:/Usage:/
s/^Opciones:$/Options:/
# The examples, one a line: help2man keeps lines that start with "$ " as they
# are, each on its own line.
/^\(Ejemplos\|Examples\):$/,/^$/{
  s/^Ejemplos:$/Examples:/
  s/^\( \{1,\}\)\([^ $]\)/\1$ \2/
}
s/^Estado de salida:$/*ESTADO DE SALIDA*/
s/^Exit status:$/*EXIT STATUS*/
# The page gives the settings in full in its own ENVIRONMENT section.
/^\(Variables de entorno\|Environment variables\).*:$/,/^$/d
# A command's synopsis broken over lines (its rest indented by four) is one
# paragraph of the page: help2man would start a new one at each indent.
/^  [a-z]/{
  :join
  $!N
  s/\n    \([^ ]\)/ \1/
  tjoin
  P
  D
}
